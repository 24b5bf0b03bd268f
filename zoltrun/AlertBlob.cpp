// The alert module's bytes inside the program (see AlertModule.cpp); the
// build names the module's file in ZOLTRUN_ALERT_MODULE.
__asm__(".section .rodata.zoltrun_alert, \"a\"\n"
        ".balign 64\n"
        ".globl zoltrun_alert_module\n"
        ".globl zoltrun_alert_module_end\n"
        "zoltrun_alert_module:\n"
        ".incbin \"" ZOLTRUN_ALERT_MODULE "\"\n"
        "zoltrun_alert_module_end:\n"
        ".byte 0\n"
        ".previous\n");
