// The module's bytes inside the program (see ModuleLoader.cpp); the build
// names the module's file in ZOLTRUN_MODULE.
__asm__(".section .rodata.zoltrun_module, \"a\"\n"
        ".balign 64\n"
        ".globl zoltrun_module\n"
        ".globl zoltrun_module_end\n"
        "zoltrun_module:\n"
        ".incbin \"" ZOLTRUN_MODULE "\"\n"
        "zoltrun_module_end:\n"
        ".byte 0\n"
        ".previous\n");
