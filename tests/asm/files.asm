; DOS file and directory calls whose results must agree with DOSBox: each
; call prints "N" (carry clear) or "C" (carry set) and AX in hex.
        cpu     8086
        org     100h

%macro  dos 1
        mov     ah, %1
        int     21h
        call    result
%endmacro

start:  mov     dx, name_new            ; create, write, size by seeking
        xor     cx, cx
        dos     3Ch
        mov     [handle], ax
        mov     bx, ax
        mov     cx, 3
        mov     dx, text
        dos     40h
        mov     bx, [handle]
        xor     cx, cx
        xor     dx, dx
        mov     al, 2
        dos     42h
        mov     bx, [handle]            ; seek before the start
        mov     cx, 0FFFFh
        mov     dx, 0FFF0h
        mov     al, 1
        dos     42h
        mov     bx, [handle]
        mov     cx, 1
        mov     dx, text + 3
        dos     40h
        mov     bx, [handle]
        dos     3Eh
        call    newline

        mov     dx, name_missing        ; opens that fail
        mov     al, 0
        dos     3Dh
        mov     dx, name_nodir
        mov     al, 0
        dos     3Dh
        mov     dx, name_missing
        dos     41h
        call    newline

        mov     ah, 1Ah                 ; find first / next
        mov     dx, dta
        int     21h
        mov     dx, pat_nodir
        xor     cx, cx
        dos     4Eh
        mov     dx, pat_none
        xor     cx, cx
        dos     4Eh
        mov     dx, name_new
        xor     cx, cx
        dos     4Eh
        mov     al, [dta + 15h]
        call    hexbyte
        mov     ax, [dta + 1Ah]
        call    hexword
        mov     si, dta + 1Eh
        call    puts
        call    newline

        mov     dx, name_sub            ; directories
        dos     39h
        mov     dx, name_sub
        dos     39h
        mov     dx, name_sub
        dos     3Bh
        mov     si, curdir
        xor     dl, dl
        dos     47h
        mov     si, curdir
        call    puts
        mov     dx, name_inner
        xor     cx, cx
        dos     3Ch
        mov     bx, ax
        dos     3Eh
        mov     dx, name_up
        dos     3Bh
        mov     dx, name_sub
        dos     3Ah
        mov     dx, name_sub
        dos     41h
        mov     dx, name_sub_inner
        dos     41h
        mov     dx, name_sub
        dos     3Ah
        call    newline

        mov     dx, name_new            ; rename and attributes
        mov     di, name_ren
        push    ds
        pop     es
        dos     56h
        mov     dx, name_ren
        mov     di, name_ren
        dos     56h
        mov     dx, name_ren
        mov     al, 0
        dos     43h
        mov     ax, cx
        call    hexword
        call    newline

        mov     ax, 4C07h
        int     21h

; Prints N or C for the carry flag, then AX; keeps every register.
result: pushf
        push    ax
        push    dx
        mov     dl, 'N'
        jnc     .shown
        mov     dl, 'C'
.shown: push    ax
        mov     ah, 2
        int     21h
        pop     ax
        call    hexword
        pop     dx
        pop     ax
        popf
        ret

hexword: push   ax
        mov     al, ah
        call    hexbyte_raw
        pop     ax
        push    ax
        call    hexbyte_raw
        call    space
        pop     ax
        ret

hexbyte: push   ax
        call    hexbyte_raw
        call    space
        pop     ax
        ret

hexbyte_raw:
        push    ax
        push    cx
        push    dx
        mov     cl, 4
        mov     ah, al
        shr     al, cl
        call    digit
        mov     al, ah
        and     al, 0Fh
        call    digit
        pop     dx
        pop     cx
        pop     ax
        ret

digit:  push    ax
        add     al, '0'
        cmp     al, '9'
        jbe     .ok
        add     al, 7
.ok:    mov     dl, al
        mov     ah, 2
        int     21h
        pop     ax
        ret

space:  push    ax
        push    dx
        mov     dl, ' '
        mov     ah, 2
        int     21h
        pop     dx
        pop     ax
        ret

newline: push   ax
        push    dx
        mov     dl, 13
        mov     ah, 2
        int     21h
        mov     dl, 10
        mov     ah, 2
        int     21h
        pop     dx
        pop     ax
        ret

puts:   push    ax
        push    dx
.next:  lodsb
        or      al, al
        jz      .done
        mov     dl, al
        mov     ah, 2
        int     21h
        jmp     .next
.done:  call    space
        pop     dx
        pop     ax
        ret

text            db      'abcd'
name_new        db      'new.txt', 0
name_ren        db      'REN.TXT', 0
name_missing    db      'MISSING.TXT', 0
name_nodir      db      'NODIR\X.TXT', 0
pat_nodir       db      'NODIR\*.*', 0
pat_none        db      '*.XYZ', 0
name_sub        db      'SUB', 0
name_inner      db      'inner.dat', 0
name_up         db      '..', 0
name_sub_inner  db      'sub\INNER.DAT', 0
handle          dw      0
curdir          times 64 db 0
dta             times 43 db 0
