; The child of exec.asm: one line, exit code 7.
        cpu     8086
        org     100h
        mov ah, 09h
        mov dx, m
        int 21h
        mov ax, 4C07h
        int 21h
m db 'child here', 13, 10, '$'
