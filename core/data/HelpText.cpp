/*
 * Supplies ready-made Russian help text whose line breaks and column padding are part of the
 * literals.
 */
#include "HelpText.h"

#include "DatabaseFile.h"

QString SharedOptionsHelp()
{
    // The last line ends with a break too, so further option lines can be appended directly.
    return QStringLiteral("  -h, --help         Показать эту справку и выйти.\n"
                          "  -v, --version      Показать версию программы и выйти.\n"
                          "  --database ФАЙЛ    Работать с этим файлом базы данных вместо обычного;\n"
                          "                     он должен существовать.\n"
                          "  --create           Вместе с --database: создать пустой файл базы данных,\n"
                          "                     если его нет (имеющийся файл не меняется).\n");
}

QString DatabaseFileHelp()
{
    // The order of the sentence is the order of precedence, from the option down to the user's
    // data folder. The variable's name comes from the constant, so its length counts towards the
    // width of that line.
    return QStringLiteral("Файл базы данных: заданный параметром --database, иначе переменной\n"
                          "окружения %1 (такой файл должен существовать); иначе base.mdb\n"
                          "в папке программы, если там есть base.mdb или метка .portable (переносная\n"
                          "установка); иначе $XDG_DATA_HOME/morvane/base.mdb (обычно\n"
                          "~/.local/share/morvane/base.mdb), который создаётся пустым при первом\n"
                          "запуске.\n")
        .arg(QLatin1String(kDatabaseEnvironment));
}
