; BIOS keyboard: function 01h sees the next key without taking it, 00h and
; 10h take keys, 02h gives the shift state. Every key word is shown until
; Esc; the exit code is the number of keys read.
        cpu     8086
        org     100h
        jmp     main
%include "lib.inc"

main:
        xor     bp, bp                  ; keys read
        mov     ah, 02h
        int     16h
        xor     ah, ah
        mov     si, t_shift
        call    show
        call    newline
.loop:
        ; wait with function 01h, as an editor's key loop does
.poll:  mov     ah, 01h
        int     16h
        jz      .poll
        push    ax
        mov     si, t_peek
        call    show
        ; a second look must give the same key
        mov     ah, 11h
        int     16h
        pop     dx
        cmp     ax, dx
        je      .same
        mov     si, t_differ
        call    puts
.same:
        ; take it, alternately with function 00h and 10h
        mov     ah, 00h
        test    bp, 1
        jz      .take
        mov     ah, 10h
.take:  int     16h
        inc     bp
        mov     si, t_got
        call    show
        call    newline
        cmp     al, 27
        jne     .loop
        mov     ax, bp
        mov     ah, 4Ch
        int     21h

t_shift  db 'shift', 0
t_peek   db 'peek', 0
t_got    db 'got', 0
t_differ db 'DIFFERENT ', 0
