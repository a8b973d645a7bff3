; A DOS executable with an MZ header of its own: one relocation (the data
; segment), a stack segment, and a command tail echoed back. Exit code 3.
        cpu     8086
        org     0
hdr:    db      'MZ'
        dw      (file_end - hdr) % 512
        dw      (file_end - hdr + 511) / 512
        dw      1                       ; relocations
        dw      (image - hdr) / 16      ; header paragraphs
        dw      10h, 0FFFFh             ; extra paragraphs: minimum, maximum
        dw      (stack - image) / 16, 100h
        dw      0                       ; checksum
        dw      start - image, 0        ; CS:IP
        dw      reloc - hdr
        dw      0
reloc:  dw      fix - image + 1, 0
        align   16, db 0

image:
start:
fix:    mov     ax, (data - image) / 16 ; the loader adds the load segment
        mov     ds, ax
        mov     ah, 09h
        mov     dx, msg - data
        int     21h
        ; the command tail at PSP:80h (ES is the PSP at entry)
        mov     cl, [es:80h]
        xor     ch, ch
        mov     si, 81h
.blank: jcxz    .done                   ; leading blanks are not shown
        cmp     byte [es:si], ' '
        jne     .tail
        inc     si
        dec     cx
        jmp     .blank
.tail:  jcxz    .done
        mov     dl, [es:si]
        mov     ah, 02h
        int     21h
        inc     si
        dec     cx
        jmp     .tail
.done:  mov     dl, ']'
        mov     ah, 02h
        int     21h
        ; SS:SP as the header gave them
        mov     ax, ss
        sub     ax, [cs:load_cs]
        mov     bx, cs
        sub     ax, bx
        cmp     ax, (stack - image) / 16
        jne     .bad
        cmp     sp, 100h
        jne     .bad
        mov     ax, 4C03h
        int     21h
.bad:   mov     ax, 4C09h
        int     21h
load_cs dw      0
        align   16, db 0
data:
msg     db      'mz exe, tail [$'
        align   16, db 0
stack:  times   256 db 0
file_end:
