; Runs CHILD.COM with DOS function 4Bh through a hooked INT 21h (the child's
; own calls and its end go through the hook too) and shows the child's
; exit code from function 4Dh; exit code 0.
        cpu     8086
        org     100h
        mov sp, stack_top
        mov ah, 4Ah
        mov bx, (end_of_image - $$ + 100h + 15) / 16
        int 21h
        mov ax, 3521h
        int 21h
        mov [old21], bx
        mov [old21+2], es
        mov ax, 2521h
        mov dx, int21
        int 21h
        mov [pb_tail+2], cs
        mov [pb_f1+2], cs
        mov [pb_f2+2], cs
        push cs
        pop es
        mov bx, pblock
        mov dx, cname
        mov ax, 4B00h
        int 21h
        jc bad
        mov ah, 4Dh
        int 21h
        add al, '0'
        mov [res], al
        mov ah, 09h
        mov dx, msg
        int 21h
        push ds
        lds dx, [old21]
        mov ax, 2521h
        int 21h
        pop ds
        mov ax, 4C00h
        int 21h
bad:    mov ah, 09h
        mov dx, badm
        int 21h
        mov ax, 4C01h
        int 21h
int21:  jmp far [cs:old21]
old21 dd 0
cname db 'CHILD.COM', 0
pblock dw 0
pb_tail dw tail, 0
pb_f1 dw fcb, 0
pb_f2 dw fcb, 0
tail db 0, 13
fcb times 16 db 0
msg db 'parent: child said '
res db '?', 13, 10, '$'
badm db 'exec failed$'
        times 256 db 0
stack_top:
end_of_image:
