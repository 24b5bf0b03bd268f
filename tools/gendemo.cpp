// gendemo PATH [--contacts N] [--groups N] [--dates N] [--tasks N] [--seed N] [--none-due-from YYYY-MM-DD]
//
// Creates a new base.mdb at PATH and fills it with a synthetic directory:
// nested groups with Cyrillic names, contacts with multi-line phones and
// addresses and (mostly) birthdays, yearly dates and tasks. With
// --none-due-from no birthday or date falls within the eight days from that
// day, so that the start-up reminder has nothing to show then.
#include "Schema.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Parses the command line, has CreateBaseFile make the empty file, then fills four tables through
// SQLite inside one transaction. Groups go in first, because their row ids become the parents of
// later groups and of contacts; dates and tasks stand alone. A single random generator, started
// from the seed, feeds the draws in a fixed sequence, so adding, dropping or moving a draw changes
// the data that follows it. Parents, empty fields and done marks come from the row counter
// instead, which keeps their proportions the same under any seed.
const char* const kSurnames[] = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов", "Васильев",
                                 "Соколов", "Михайлов", "Новиков", "Фёдоров", "Морозов", "Волков", "Алексеев",
                                 "Лебедев", "Семёнов", "Егоров", "Павлов", "Козлов", "Степанов", "Николаев",
                                 "Орлов", "Андреев", "Макаров", "Никитин", "Захаров", "Зайцев", "Соловьёв"};
const char* const kMaleNames[] = {"Александр", "Сергей", "Андрей", "Алексей", "Дмитрий",
                                  "Михаил",    "Владимир", "Николай", "Павел",  "Игорь"};
const char* const kFemaleNames[] = {"Елена", "Ольга", "Наталья", "Татьяна", "Ирина",
                                    "Анна",  "Юлия",  "Екатерина", "Мария", "Светлана"};
const char* const kMalePatronymics[] = {"Александрович", "Сергеевич", "Петрович", "Иванович", "Николаевич"};
const char* const kFemalePatronymics[] = {"Андреевна", "Викторовна", "Ивановна", "Сергеевна", "Михайловна"};
const char* const kStreets[] = {"ул. Ленина", "пр. Мира", "ул. Садовая", "ул. Гагарина", "ул. Пушкина",
                                "Невский пр.", "ул. Лесная", "ул. Школьная", "наб. Фонтанки"};
const char* const kCities[] = {"Москва", "Санкт-Петербург", "Новосибирск", "Екатеринбург", "Казань", "Самара",
                               "Омск", "Ростов-на-Дону", "Уфа", "Пермь"};
const char* const kGroups[] = {"Родственники", "Друзья", "Работа", "Учёба", "Соседи", "Врачи", "Сервис",
                               "Спорт", "Дача", "Клиенты", "Поставщики", "Институт", "Школа", "Армия"};
const char* const kEvents[] = {"Годовщина свадьбы", "День памяти", "Юбилей фирмы", "Оплатить страховку",
                               "Техосмотр", "День знакомства", "Продлить домен", "Поверка счётчиков"};
const char* const kTasks[] = {"Позвонить", "Купить", "Отправить письмо", "Забрать документы", "Оплатить",
                              "Записаться к врачу", "Подготовить отчёт", "Встретиться"};

// N is deduced from the array itself, so a list can grow or shrink without a count to keep in
// step. Both ends of the distribution are inclusive, hence N - 1.
template <size_t N> const char* pick(std::mt19937& rng, const char* const (&items)[N])
{
    return items[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

// The month must be 1 to 12, as it indexes the table directly. February has 29 days because the
// year stored with birthdays and dates is 2000, a leap year.
int daysInMonth2000(int month)
{
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month - 1];
}

// Day of the year 2000 (0..365) of a month and day.
int dayOfYear(int month, int day)
{
    int n = 0;
    // Adds up the full months before this one: 1 March gives 31 + 29 + 1 - 1 = 60, and 31 December
    // gives 335 + 31 - 1 = 365.
    for (int m = 1; m < month; ++m) {
        n += daysInMonth2000(m);
    }
    return n + day - 1;
}

// The initial values are the defaults for options left out. A quietMonth of 0 means that no quiet
// period was asked for.
struct Options
{
    std::string path;
    long contacts = 1000, groups = 20, dates = 50, tasks = 200, seed = 1;
    int quietMonth = 0, quietDay = 0;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the option and moves i onto it, so that the loop does not meet
        // the value again and take it for the path. It fails when nothing follows or the number is
        // negative; zero is accepted and leaves that table empty.
        auto number = [&](long& target) {
            if (i + 1 >= argc) {
                return false;
            }
            target = std::strtol(argv[++i], nullptr, 10);
            return target >= 0;
        };
        if (a == "--contacts" ? !number(o.contacts)
            : a == "--groups" ? !number(o.groups)
            : a == "--dates"  ? !number(o.dates)
            : a == "--tasks"  ? !number(o.tasks)
            : a == "--seed"   ? !number(o.seed)
                              : false) {
            return false;
        }
        if (a == "--none-due-from") {
            // The year has to be there for the pattern to match, but is then dropped: birthdays
            // and dates come round yearly, so the month and day are enough.
            int y = 0;
            if (i + 1 >= argc || std::sscanf(argv[++i], "%d-%d-%d", &y, &o.quietMonth, &o.quietDay) != 3) {
                return false;
            }
        } else if (a.rfind("--", 0) != 0) {
            // A second argument without leading dashes is refused rather than replacing the first
            // path.
            if (!o.path.empty()) {
                return false;
            }
            o.path = a;
        }
    }
    return !o.path.empty();
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: gendemo PATH [--contacts N] [--groups N] [--dates N] [--tasks N] [--seed N] "
                             "[--none-due-from YYYY-MM-DD]\n");
        return 2;
    }
    std::string error;
    if (!CreateBaseFile(o.path, error)) {
        std::fprintf(stderr, "gendemo: %s\n", error.c_str());
        return 1;
    }
    sqlite3* db = nullptr;
    // Opened without the create flag, since CreateBaseFile has just made the file and its tables.
    sqlite3_open_v2(o.path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // One transaction for the whole fill. Otherwise SQLite would commit each INSERT by itself,
    // which is far slower, and a run broken off midway would leave a half-filled directory instead
    // of empty tables.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    std::mt19937 rng(static_cast<unsigned>(o.seed));

    // A day and month outside the quiet eight days (which may wrap over the new year).
    const int quietStart = o.quietMonth ? dayOfYear(o.quietMonth, o.quietDay) : -100;
    // Draws until a day outside the quiet period turns up. Rejected draws use up random numbers
    // too, so another quiet day can change names and texts that come later under the same seed.
    auto randomDayMonth = [&](char* out) {
        for (;;) {
            const int month = std::uniform_int_distribution<int>(1, 12)(rng);
            const int day = std::uniform_int_distribution<int>(1, daysInMonth2000(month))(rng);
            // Counts days forward on a circle of 366. With the quiet period starting on 28
            // December (362), 2 January (1) gives (1 - 362 + 366) % 366 = 5 and is drawn again,
            // while 27 December gives 365 and is kept.
            const int distance = (dayOfYear(month, day) - quietStart + 366) % 366;
            if (quietStart >= 0 && distance <= 8) {
                continue; // one day of slack for 29 February in other years
            }
            std::snprintf(out, 11, "2000-%02d-%02d", month, day);
            return;
        }
    };

    sqlite3_stmt* st = nullptr;
    std::vector<long> groupIds;
    sqlite3_prepare_v2(db, "INSERT INTO TBL_FOLDERS (IDPARENT, FULLNAME) VALUES (?, ?)", -1, &st, nullptr);
    // Half the index is always an earlier row here, so the parent's id is already known: group 3
    // goes under group 1, group 7 under group 3, which makes the tree several levels deep. Other
    // groups get parent 0.
    for (long g = 0; g < o.groups; ++g) {
        // Every fourth group nests under an earlier one.
        const long parent = (g % 4 == 3 && !groupIds.empty()) ? groupIds[size_t(g) / 2] : 0;
        const long kinds = long(std::size(kGroups));
        std::string name = kGroups[g % kinds];
        // Once the list is used up, names repeat with a number: with its 14 names, group 14
        // becomes the first name followed by 2.
        if (g >= kinds) {
            name += " " + std::to_string(g / kinds + 1);
        }
        sqlite3_bind_int64(st, 1, parent);
        sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        // A stepped statement must be reset before it can be bound again. Reset keeps the old
        // bindings, so each round has to bind every parameter anew.
        sqlite3_reset(st);
        groupIds.push_back(long(sqlite3_last_insert_rowid(db)));
    }
    // Finalized before st is reused for the next statement; one left open would also make
    // sqlite3_close refuse to close the file.
    sqlite3_finalize(st);

    sqlite3_prepare_v2(db,
                       "INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, PHONE, ADRESS, WORKPHONE, INTERNET, KOMMENTARY, "
                       "BIRTHDAY) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    for (long c = 0; c < o.contacts; ++c) {
        // Every fifth contact stays outside the groups, and so do all of them when there are no
        // groups. The rest go round the groups by index: with 20 groups, contact 23 lands in group
        // 3.
        const long parent =
            groupIds.empty() || c % 5 == 0 ? 0 : groupIds[size_t(c) % groupIds.size()];
        const bool female = rng() % 2 == 0;
        // The added ending makes a correct feminine form only because the listed surnames end in
        // -ов, -ев, -ёв or -ин; one of another pattern needs its own handling.
        std::string name = std::string(pick(rng, kSurnames)) + (female ? "а " : " ") +
                           (female ? pick(rng, kFemaleNames) : pick(rng, kMaleNames)) + " " +
                           (female ? pick(rng, kFemalePatronymics) : pick(rng, kMalePatronymics));
        char phone[96];
        std::snprintf(phone, sizeof phone, "+7 (%03d) %03d-%02d-%02d\r\nдом. %03d-%02d-%02d",
                      std::uniform_int_distribution<int>(900, 999)(rng), int(rng() % 1000), int(rng() % 100),
                      int(rng() % 100), int(rng() % 1000), int(rng() % 100), int(rng() % 100));
        std::string address = std::string(pick(rng, kCities)) + "\r\n" + pick(rng, kStreets) + ", д. " +
                              std::to_string(rng() % 120 + 1) + ", кв. " + std::to_string(rng() % 300 + 1);
        std::string work = c % 3 == 0 ? "ООО «Ромашка», отдел продаж" : "";
        std::string internet = "user" + std::to_string(c) + "@example.ru";
        std::string comment = c % 7 == 0 ? "Звонить после 18:00" : "";
        char birthday[11];
        // Drawn even for a contact that will have no birthday, so the number of draws does not
        // depend on that choice.
        randomDayMonth(birthday);
        sqlite3_bind_int64(st, 1, parent);
        sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, phone, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, address.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, work.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, internet.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 7, comment.c_str(), -1, SQLITE_TRANSIENT);
        if (c % 10 == 9) {
            sqlite3_bind_null(st, 8); // one contact in ten has no birthday
        } else {
            sqlite3_bind_text(st, 8, birthday, -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);

    sqlite3_prepare_v2(db, "INSERT INTO TBL_DATES (DATES, FULLNAME) VALUES (?, ?)", -1, &st, nullptr);
    for (long d = 0; d < o.dates; ++d) {
        char date[11];
        randomDayMonth(date);
        sqlite3_bind_text(st, 1, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, pick(rng, kEvents), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);

    sqlite3_prepare_v2(db, "INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM, VYPOLNEN) VALUES (?, ?, ?)", -1, &st,
                       nullptr);
    for (long t = 0; t < o.tasks; ++t) {
        char moment[20];
        // Days stop at 28 so that each drawn date exists in any month. The text is 19 characters,
        // which with its terminator fills the buffer exactly.
        std::snprintf(moment, sizeof moment, "%04d-%02d-%02d %02d:%02d:%02d",
                      std::uniform_int_distribution<int>(2024, 2027)(rng),
                      std::uniform_int_distribution<int>(1, 12)(rng), std::uniform_int_distribution<int>(1, 28)(rng),
                      int(rng() % 24), int(rng() % 60), int(rng() % 60));
        std::string text = std::string(pick(rng, kTasks)) + " " + pick(rng, kSurnames) +
                           (t % 4 == 0 ? "\r\nНе забыть взять документы" : "");
        sqlite3_bind_text(st, 1, moment, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        // Tasks 0, 3, 6 and so on are marked 1, the others 0.
        sqlite3_bind_int(st, 3, t % 3 == 0 ? 1 : 0);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);

    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        // The message belongs to the connection, so it has to be read before the close.
        std::fprintf(stderr, "gendemo: %s\n", sqlite3_errmsg(db));
    }
    sqlite3_close(db);
    return ok ? 0 : 1;
}
