// NASM macros for the file services, on top of tests/asm/gen.inc, shared
// by the file tests and bench/files.cpp.
#pragma once

namespace kvn::test {

// Macros for the file services on top of gen.inc.
inline constexpr const char* kFileMacros = R"(
; OPEN name, mode letter, file number, record length, lock code
%macro OPEN 5
        LIT     %1
        LIT     %2
        ARG     %3
        ARG     %4
        ARG     %5
        SVC     44
%endmacro
%macro CLOSE 1
        mov     ax, %1
        SVC     45
%endmacro
; Pushes a double constant on the real stack.
%macro REAL 1
        jmp     short %%go
%%v:    dq      %1
%%go:   mov     di, [32h]
        add     di, 34h
        push    ds
        pop     es
        mov     si, %%v
        push    ds
        push    cs
        pop     ds
        movsw
        movsw
        movsw
        movsw
        pop     ds
        add     word [32h], 8
%endmacro
; Pops a real holding a whole number below 2^20 and prints it.
%macro PRINTR 0
        sub     word [32h], 8
        mov     si, [32h]
        mov     cx, [si+34h+6]
        mov     dx, cx
        and     dx, 0Fh
        or      dx, 10h
        mov     ax, [si+34h+4]
        shr     cx, 1
        shr     cx, 1
        shr     cx, 1
        shr     cx, 1
        and     cx, 7FFh
        jnz     %%nz
        xor     ax, ax
        jmp     short %%p
%%nz:   neg     cx
        add     cx, 1043
        jcxz    %%p
%%s:    shr     dx, 1
        rcr     ax, 1
        loop    %%s
%%p:    SVC     16
%endmacro
%macro PRINTN 1
        mov     ax, %1
        SVC     10
%endmacro
%macro SCREEN 0
        mov     ax, -1
        SVC     10
%endmacro
%macro FIELD 1
        mov     ax, %1
        SVC     48
%endmacro
; FIELD item: width, descriptor
%macro FITEM 2
        ARG     %1
        mov     ax, %2
        SVC     49
%endmacro
%macro GET 2
        ARG     %1
        REAL    %2
        SVC     50
%endmacro
%macro PUT 2
        ARG     %1
        REAL    %2
        SVC     51
%endmacro
%macro LINEIN 2
        mov     ax, %1
        SVC     32
        SVC     34
        STORE   %2
%endmacro
%macro LSETS 2
        LIT     %2
        mov     ax, %1
        SVC     57
%endmacro
%macro EOFN 1
        ARG     %1
        NFN     18
%endmacro
%macro LINE 1
        mov     word [26h], %1
%endmacro
; Pushes DX:AX, unsigned, as a double on the real stack.
%macro REALDXAX 0
        mov     di, [32h]
        add     di, 34h
        add     word [32h], 8
        xor     bx, bx
        xor     si, si
        mov     cx, ax
        or      cx, dx
        jz      %%st
        mov     cx, 1075
%%nm:   test    bl, 10h
        jnz     %%pk
        shl     ax, 1
        rcl     dx, 1
        rcl     si, 1
        rcl     bx, 1
        dec     cx
        jmp     short %%nm
%%pk:   and     bx, 0Fh
        shl     cx, 1
        shl     cx, 1
        shl     cx, 1
        shl     cx, 1
        or      bx, cx
%%st:   mov     [di], ax
        mov     [di+2], dx
        mov     [di+4], si
        mov     [di+6], bx
%endmacro
)";

}  // namespace kvn::test
