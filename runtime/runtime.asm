; The run-time library image: one flat segment that every executable
; carries behind the emulator, and that the environment keeps for runs in
; memory. It runs with CS = this segment; its own variables live here too
; (addressed through CS), so that one copy serves CHAIN and RUN in turn.
;
; Offsets 00h-25h are the parameter block that the writer fills in; the
; environment's entries and the service entry follow at fixed offsets so the
; environment can find them without a symbol table (runtime/runtime_image.h).
        cpu     8086
        org     0

%include "rt_defs.inc"

; ---- parameter block ------------------------------------------------------
        jmp     short startup_entry     ; EB 6E
pb_runtime_paras:       dw 0            ; 02
pb_signature:           dw 0            ; 04 "QZ"
pb_static_desc_bytes:   dw 0            ; 06
pb_data_size:           dw 0            ; 08
pb_kept_desc_bytes:     dw 0            ; 0A
pb_kept_data_size:      dw 0            ; 0C
pb_code_paras:          dw 0            ; 0E
pb_entry_para:          dw 0            ; 10
pb_data_block_para:     dw 0            ; 12
pb_file_slots:          dw 0            ; 14
pb_psp:                 dw 0            ; 16
pb_code_seg:            dw 0            ; 18
pb_initial_sp:          dw 0            ; 1A
pb_emulator_entry:      dd 0            ; 1C
pb_emulator_data:       dd 0            ; 20
pb_standalone:          db 0            ; 24
pb_chained:             db 0            ; 25
not_enough_memory:      db 13, 10, 'Not enough memory', 13, 10, '$'   ; 26
        times   70h-($-$$) db 0         ; 3C-6F: the loader's first stack

; ---- fixed entries ---------------------------------------------------------
startup_entry:                          ; 70
        jmp     near startup
        db      0
env_debug_start:        dd 0            ; 74 filled in by the environment
env_debug_step:         dd 0            ; 78
env_end_of_run:         dd 0            ; 7C
service_entry_offset:   dw service_entry ; 80
restart_entry_offset:   dw restart      ; 82 RUN re-enters the start-up here
memory_run_offset:      dw memory_run_entry ; 84 the environment enters a run here
        times   90h-($-$$) db 0

%include "dispatch.inc"
%include "moves.inc"
%include "startup.inc"
%include "errors.inc"
%include "error_context.inc"
%include "console.inc"
%include "console_output.inc"
%include "console_control.inc"
%include "console_input.inc"
%include "print_using.inc"
%include "console_numbers.inc"
%include "strings.inc"
%include "string_functions.inc"
%include "string_pending.inc"
%include "real_levels.inc"
%include "numbers.inc"
%include "number_format.inc"
%include "number_read.inc"
%include "number_exact.inc"
%include "math.inc"
%include "number_bytes.inc"
%include "files.inc"
%include "file_channel.inc"
%include "chain.inc"
%include "read_data.inc"
%include "system_services.inc"
%include "events.inc"
%include "unavailable.inc"
%include "variables.inc"
        align   16, db 0

        contract_check
