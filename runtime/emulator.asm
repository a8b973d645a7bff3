; The 8087 emulator image. Code compiled for the emulator reaches floating
; point through INT 34h-3Dh. With a coprocessor, each handler turns the two
; bytes of its INT back into the WAIT and escape bytes they stand for and
; resumes at the same address, so every site traps only once and then runs
; at the coprocessor's speed. Without one, the software form (emulator_*.inc)
; decodes the site each time and does the instruction itself, with the
; coprocessor's results.
;
;   INT 34h..3Bh  stand for  9B D8..DF          (WAIT, escape)
;   INT 3Ch       stands for 9B seg D8..DF      the byte after 3Ch is the
;                 escape byte with bits 7-6 naming the segment override:
;                 00 ES, 01 CS, 10 SS, 11 DS (so DS leaves the byte as is)
;   INT 3Dh       stands for 9B 90              (WAIT, NOP)
;
; Far entry at offset 24h, function in BX:
;   0  initialise: DX:AX = the data area, SI = the environment segment;
;      hooks 34h-3Dh (old vectors kept) and resets the coprocessor (or the
;      software form's registers)
;   1  give the vectors 34h-3Dh back (the run-time's termination calls it:
;      after the program has gone they would point into freed memory)
;   3  DX:AX = the routine to call on an unmasked exception; exceptions
;      stay masked, so it is only called for an instruction the software
;      form does not provide (below)
;
; Initialisation looks for the coprocessor as a PC program does: the BIOS
; equipment word (INT 11h, bit 1) must say there is one, and FNINIT then
; FNSTSW must store a status word of zero (on an empty socket nothing is
; stored). Without one, an instruction outside the software form's set is
; reported as a floating-point error through the routine of function 3 (or,
; before it is set, ends the program with exit code 1) instead of running as
; an escape that does nothing and leaves garbage behind.
        cpu     8086
        org     0

        db      'KVN8087 emulator', 0
        times   24h-($-$$) db 0

entry:  cmp     bx, 0
        je      init
        cmp     bx, 1
        je      release
        cmp     bx, 3
        jne     .done
        mov     [cs:error_routine], ax
        mov     [cs:error_routine+2], dx
.done:  retf

init:   push    ax
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        push    es
        mov     [cs:data_area], ax
        mov     [cs:data_area+2], dx
        cmp     byte [cs:hooked], 0
        jne     .reset
        xor     ax, ax
        mov     es, ax
        mov     di, 34h*4
        mov     si, old_vectors
        mov     cx, 10
        cld
.save:  mov     ax, [es:di]
        mov     [cs:si], ax
        mov     ax, [es:di+2]
        mov     [cs:si+2], ax
        cli
        mov     word [es:di], trap
        mov     [es:di+2], cs
        sti
        add     di, 4
        add     si, 4
        loop    .save
        mov     byte [cs:hooked], 1
.reset: call    probe
        pop     es
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        retf

release:
        cmp     byte [cs:hooked], 0
        je      .done
        push    ax
        push    cx
        push    si
        push    di
        push    es
        xor     ax, ax
        mov     es, ax
        mov     di, 34h*4
        mov     si, old_vectors
        mov     cx, 10
        cli
.put:   mov     ax, [cs:si]
        mov     [es:di], ax
        mov     ax, [cs:si+2]
        mov     [es:di+2], ax
        add     di, 4
        add     si, 4
        loop    .put
        sti
        mov     byte [cs:hooked], 0
        pop     es
        pop     di
        pop     si
        pop     cx
        pop     ax
.done:  retf

probe:  mov     byte [cs:present], 0
        int     11h
        test    al, 2
        jz      .done
        fninit
        mov     word [cs:status], 5A5Ah
        fnstsw  [cs:status]
        cmp     byte [cs:status], 0
        jne     .done
        mov     byte [cs:present], 1
.done:  ret

no_coprocessor:
        cmp     word [cs:error_routine+2], 0
        je      .exit
        jmp     far [cs:error_routine]
.exit:  mov     ax, 4C01h
        int     21h

; One handler serves all ten vectors: the interrupt number is read back from
; the INT instruction itself.
trap:   cmp     byte [cs:present], 0
        je      soft_trap
        push    bp
        mov     bp, sp
        push    ax
        push    si
        push    ds
        lds     si, [bp+2]
        sub     si, 2
        mov     [bp+2], si
        mov     al, [si+1]
        cmp     al, 3Ch
        je      .seg
        ja      .wait
        add     al, 0D8h-34h
        mov     [si+1], al
        jmp     short .done
.wait:  mov     byte [si+1], 90h
        jmp     short .done
.seg:   mov     al, [si+2]
        push    bx
        mov     bl, al
        or      al, 0C0h
        mov     [si+2], al
        mov     al, bl
        mov     bl, 6
        push    cx
        mov     cl, bl
        shr     al, cl
        pop     cx
        mov     bx, seg_prefix
        cs xlatb
        pop     bx
        mov     [si+1], al
.done:  mov     byte [si], 9Bh
        pop     ds
        pop     si
        pop     ax
        pop     bp
        iret

%include "emulator_decode.inc"
%include "emulator_ops.inc"
%include "emulator_memory.inc"
%include "emulator_arith.inc"
%include "emulator_root.inc"
%include "emulator_stack.inc"
%include "emulator_work.inc"
%include "emulator_wide.inc"
%include "emulator_transcendental.inc"
%include "emulator_remainder.inc"

seg_prefix:     db 26h, 2Eh, 36h, 3Eh
hooked:         db 0
present:        db 0
status:         dw 0
                align 2
data_area:      dd 0
error_routine:  dd 0
old_vectors:    times 10 dd 0

; The software form's state.
cw:             dw 03FFh        ; control word
sw:             dw 0            ; status word, TOP kept apart
sticky:         dw 0
res_exp:        dw 0
shift_to_precision: dw 0        ; 64 less the precision's bits
resume_ip:      dw 0
top:            db 0
res_sign:       db 0
seg_code:       db 0            ; 0 none, else 1 ES, 2 CS, 3 SS, 4 DS
reg_field:      db 0
rm_field:       db 0
                align 2
acc:            times 7 dw 0
opt:            times 7 dw 0
prod:           times 8 dw 0
rem:            times 5 dw 0
sq_n:           times 14 dw 0   ; radicand, then the remainder
sq_root:        times 5 dw 0
sq_trial:       times 5 dw 0
opx:            times REC db 0
opy:            times REC db 0
opm:            times REC db 0
regs:           times 8*REC db 0
; The wide numbers of the transcendental steps.
wa:             times WIDE db 0
wb:             times WIDE db 0
wprod:          times 16 dw 0
wr:             times 9 dw 0
wq:             times 9 dw 0
w_digit:        dw 0
wx:             times WIDE db 0
wy:             times WIDE db 0
wz:             times WIDE db 0
wsq:            times WIDE db 0
wpow:           times WIDE db 0
wterm:          times WIDE db 0
wsum:           times WIDE db 0
wc:             times WIDE db 0
                align 16
