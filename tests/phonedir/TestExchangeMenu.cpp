// The pop-up menu's entries for contacts in and out and the backup, as a
// user runs them: the file dialog answered from the test, the progress
// dialog cancelled, and the box that says what was done.
#include "MainWindowFixture.h"
#include "ModalAnswer.h"
#include "TempDatabase.h"
#include "WorkProgress.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Joins the directory in the CORPUS environment variable with the file name. With the variable
// unset the result is "/thunderbird30.vcf", so the tests need it set before the program starts.
QString corpus(const QString& name)
{
    return qEnvironmentVariable("CORPUS") + QLatin1Char('/') + name;
}

// Finds the menu action by its object name and runs it. trigger() returns only when the handler is
// done, with the modal dialogs running inside it, so each answer has to be armed before this call.
// A failed QVERIFY leaves only this helper; the calling test goes on to its own checks.
void trigger(frmMain& w, const char* entry)
{
    QAction* action = w.mnuMain()->findChild<QAction*>(QLatin1String(entry));
    QVERIFY(action);
    action->trigger();
}

// Types the path into the dialog's file name field and accepts, as a user does.
void typeAndAccept(QFileDialog* dialog, const QString& path)
{
    // The object name that Qt's own file dialog gives its name field. If no such field is found,
    // the path goes in through selectFile() instead.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit) {
        edit->setText(path);
    } else {
        dialog->selectFile(path);
    }
    // accept() is protected in QFileDialog but public in QDialog, hence the cast; the call is
    // virtual and still reaches the override.
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own accept, as the Open button does
}

// Chooses `path` in the file dialog of that object name, then answers the
// box that follows with Enter, recording it in `box`.
ModalAnswer chooseThen(const QString& dialogName, const QString& path, ModalAnswer& box, bool* wrongDialog)
{
    // The lambda runs after this function has returned, so the strings are captured by value.
    // `box` and the flag behind `wrongDialog` belong to the caller and must outlive the returned
    // answer.
    return answerNextModal([=, &box](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || dialog->objectName() != dialogName) {
            *wrongDialog = true;
            // Closing a dialog that was not expected lets the menu handler return, so the test
            // fails on its flag instead of hanging.
            modal->close();
            return;
        }
        // Armed before the path is accepted, because the box follows from the accept and nobody
        // else would answer it.
        box = answerNextModal(Qt::Key_Enter);
        typeAndAccept(dialog, path);
    });
}

// `count` cards, each with a phone, a note and a group: big enough that the
// import turns the event loop many times over.
void writeLargeVCard(const QString& path, int count)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < count; ++i) {
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Контакт " + QByteArray::number(i) + "\r\nTEL;TYPE=CELL:+7 916 " +
                QByteArray::number(i) + "\r\nNOTE:первая строка\\nвторая\r\nCATEGORIES:Много\r\nEND:VCARD\r\n");
    }
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestExchangeMenu : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void importShowsWhatWasDoneAndWhatWasSkipped();
    void importNamesWhatWasStoredWithAStrayByte();
    void importRefusedFileShowsWhyAndChangesNothing();
    void fileDialogCancelledChangesNothing();
    void longImportCancelledChangesNothing();
    void cancelWhileALargeFileIsReadChangesNothing();
    void theWindowTakesNoInputWhileAnImportRuns();
    void exportWritesTheSelectedGroupWithItsSubgroups();
    void backupWritesACheckedCopy();
};

void TestExchangeMenu::initTestCase()
{
    // Without the sample files the file dialog would wait for a file that
    // is not there: say so at once.
    QVERIFY2(QFileInfo(qEnvironmentVariable("CORPUS")).isDir(), "CORPUS must name the folder of sample files");
}

void TestExchangeMenu::cleanup()
{
    SetWorkProgressDelayForTesting(-1);
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestExchangeMenu::importShowsWhatWasDoneAndWhatWasSkipped()
{
    TempDatabase db;
    auto w = openMain();
    ModalAnswer box;
    bool wrong = false;
    ModalAnswer file = chooseThen("dlgImport", corpus("thunderbird30.vcf"), box, &wrong);
    trigger(*w, "mnuMainImport");
    QVERIFY(file.wasShown());
    QVERIFY(!wrong);
    QVERIFY(box.wasShown());
    QCOMPARE(box.title(), QStringLiteral("Импорт контактов"));
    QCOMPARE(box.text(),
             QStringLiteral("Импортировано: 2, пропущено: 1\nНовых групп: 1\n\nПропущены (thunderbird30.vcf):\n"
                            "строка 28 («Обрыв без конца»): карточка не закончена строкой END:VCARD"));
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_PRIVATE ORDER BY ID"),
             (QStringList{"Петров Пётр Петрович", "Сидорова Анна"}));
    // The new group is in the tree at once.
    const qint64 group = db.value("SELECT ID FROM TBL_FOLDERS WHERE FULLNAME = 'Коллеги'").toLongLong();
    // Tree keys are "FLD" plus the group's ID, so the ID the import gave has to be read back from
    // the database first.
    QVERIFY(w->treeView()->nodes()->indexOfKey(QStringLiteral("FLD%1").arg(group)).isValid());
    w->close();
}

// A contact stored with a value that held a byte that is no text: the box
// names it under its own heading, apart from the skipped ones.
void TestExchangeMenu::importNamesWhatWasStoredWithAStrayByte()
{
    TempDatabase db;
    QTemporaryDir dir;
    const QString path = dir.filePath("stray.vcf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иванов\r\nNOTE:Звонить \xFF вечером\r\nEND:VCARD\r\n");
    f.close();
    auto w = openMain();
    ModalAnswer box;
    bool wrong = false;
    ModalAnswer file = chooseThen("dlgImport", path, box, &wrong);
    trigger(*w, "mnuMainImport");
    QVERIFY(file.wasShown());
    QVERIFY(!wrong);
    QVERIFY(box.wasShown());
    QCOMPARE(box.text(), QStringLiteral("Импортировано: 1, пропущено: 0\n\nИмпортированы, но проверьте (stray.vcf):\n"
                                        "строка 4 («Иванов»): в значении NOTE байты, которые не читаются как текст, "
                                        "заменены знаком «\uFFFD», остальное сохранено"));
    QCOMPARE(db.rows("SELECT KOMMENTARY FROM TBL_PRIVATE"), QStringList{QStringLiteral("Звонить \uFFFD вечером")});
    w->close();
}

void TestExchangeMenu::importRefusedFileShowsWhyAndChangesNothing()
{
    TempDatabase db;
    db.addContact(0, "Был");
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("просто текст\nи ещё\n");
    // Closing writes the buffered text out before the import opens the same path.
    f.close();
    // Taken before the window opens, so opening it must not alter the database file either.
    const QByteArray before = bytesOf(db.path());
    auto w = openMain();
    ModalAnswer box;
    bool wrong = false;
    ModalAnswer file = chooseThen("dlgImport", path, box, &wrong);
    trigger(*w, "mnuMainImport");
    QVERIFY(!wrong);
    QVERIFY(box.wasShown());
    QCOMPARE(box.icon(), QMessageBox::Warning);
    QVERIFY2(box.text().startsWith("Файл «notes.csv» не импортирован. Файл не является файлом контактов"),
             qPrintable(box.text()));
    QCOMPARE(bytesOf(db.path()), before);
    w->close();
}

void TestExchangeMenu::fileDialogCancelledChangesNothing()
{
    TempDatabase db;
    auto w = openMain();
    for (const char* entry : {"mnuMainImport", "mnuMainExport", "mnuMainBackup"}) {
        // Armed anew in every round, so each of the three entries has its own file dialog to
        // cancel.
        ModalAnswer escape = answerNextModal(Qt::Key_Escape);
        trigger(*w, entry);
        QVERIFY(escape.wasShown());
        QVERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) == nullptr);
    }
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 0);
    w->close();
}

void TestExchangeMenu::longImportCancelledChangesNothing()
{
    TempDatabase db;
    QTemporaryDir dir;
    const QString path = dir.filePath("many.vcf");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray card;
        // Enough cards to take longer than the dialog's delay even on a fast machine.
        for (int i = 0; i < 300000; ++i) {
            card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Контакт " + QByteArray::number(i) + "\r\nTEL;TYPE=CELL:+7 916 " +
                   QByteArray::number(i) + "\r\nCATEGORIES:Много\r\nEND:VCARD\r\n";
            f.write(card);
        }
    }
    const QByteArray before = bytesOf(db.path());
    auto w = openMain();
    ModalAnswer box;
    ModalAnswer progress;
    bool sawProgress = false;
    ModalAnswer file = answerNextModal([&](QWidget* modal) {
        // The progress dialog shows once the work has taken a while; cancel it then.
        progress = answerNextModal(
            [&](QWidget* next) {
                if (auto* dialog = qobject_cast<QProgressDialog*>(next)) {
                    sawProgress = true;
                    box = answerNextModal(Qt::Key_Enter);
                    dialog->cancel();
                } else {
                    next->close(); // done before the progress showed: the check above fails, nothing hangs
                }
            },
            20000);
        typeAndAccept(qobject_cast<QFileDialog*>(modal), path);
    });
    trigger(*w, "mnuMainImport");
    QVERIFY(sawProgress);
    QVERIFY(box.wasShown());
    QCOMPARE(box.text(), QStringLiteral("Импорт отменён: справочник не изменён."));
    QCOMPARE(bytesOf(db.path()), before);
    w->close();
}

// Reading a large file comes before any contact is stored and takes a
// while: the progress dialog shows and answers Cancel then already, while
// the number of contacts is not known yet.
void TestExchangeMenu::cancelWhileALargeFileIsReadChangesNothing()
{
    TempDatabase db;
    QTemporaryDir dir;
    const QString path = dir.filePath("large.vcf");
    writeLargeVCard(path, 150000);
    // The dialog shows at the first report, while the cards are still read.
    SetWorkProgressDelayForTesting(0);
    const QByteArray before = bytesOf(db.path());
    auto w = openMain();
    ModalAnswer box;
    ModalAnswer progress;
    int maximumWhenShown = -1;
    ModalAnswer file = answerNextModal([&](QWidget* modal) {
        progress = answerNextModal(
            [&](QWidget* next) {
                if (auto* dialog = qobject_cast<QProgressDialog*>(next)) {
                    maximumWhenShown = dialog->maximum();
                    box = answerNextModal(Qt::Key_Enter);
                    dialog->cancel();
                } else {
                    next->close(); // no progress dialog at all: the check below fails, nothing hangs
                }
            },
            20000);
        typeAndAccept(qobject_cast<QFileDialog*>(modal), path);
    });
    trigger(*w, "mnuMainImport");
    QCOMPARE(maximumWhenShown, 0); // shown, and still reading: no total yet
    QVERIFY(box.wasShown());
    QCOMPARE(box.text(), QStringLiteral("Импорт отменён: справочник не изменён."));
    QCOMPARE(bytesOf(db.path()), before);
    w->close();
}

void TestExchangeMenu::theWindowTakesNoInputWhileAnImportRuns()
{
    TempDatabase db;
    db.addContact(0, "Был");
    QTemporaryDir dir;
    const QString path = dir.filePath("large.vcf");
    writeLargeVCard(path, 30000);
    // The whole import runs before its dialog would show: the window behind
    // it must take nothing even then.
    SetWorkProgressDelayForTesting(600000);
    auto w = openMain();
    QVERIFY(chooseRow(*w, "Был"));
    // Every window after the file dialog is recorded and closed: the
    // import's report, and any that the keys and clicks below would open
    // (the question to delete, the contact dialog). One handler for all, so
    // that no answer meant for the report is spent on another window.
    QStringList opened;
    QString report;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || qobject_cast<QFileDialog*>(modal)) {
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && box->windowTitle() == QStringLiteral("Импорт контактов") && report.isEmpty()) {
            report = box->text();
        } else {
            opened << modal->windowTitle();
        }
        modal->close();
    });
    closer.start();
    // Presses once the import runs (its wait cursor is on), at its first
    // turn of the event loop, however soon or late the file dialog closes.
    bool pressed = false;
    QTimer presser;
    presser.setInterval(0);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (!QApplication::overrideCursor() || QApplication::overrideCursor()->shape() != Qt::WaitCursor) {
            return;
        }
        presser.stop();
        QTest::keyClick(w->listView(), Qt::Key_Delete, Qt::ControlModifier);
        QTest::keyClick(w->listView(), Qt::Key_Insert);
        QTest::mouseDClick(w->listView()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        pressed = true;
    });
    ModalAnswer file = answerNextModal([&](QWidget* modal) {
        presser.start();
        typeAndAccept(qobject_cast<QFileDialog*>(modal), path);
    });
    trigger(*w, "mnuMainImport");
    closer.stop();
    presser.stop();
    QVERIFY(file.wasShown());
    QVERIFY(pressed);
    QCOMPARE(opened, QStringList());
    QVERIFY2(report.startsWith(QStringLiteral("Импортировано: 30000, пропущено: 0")), qPrintable(report));
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE WHERE FULLNAME = 'Был'").toInt(), 1);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 30001);
    QVERIFY(!QApplication::overrideCursor());
    w->close();
}

void TestExchangeMenu::exportWritesTheSelectedGroupWithItsSubgroups()
{
    TempDatabase db;
    // Отдел lies inside Работа, Семья beside it. Exporting Работа must therefore give two
    // contacts, Начальник and Коллега, and leave out Мама and the one in the root.
    const qint64 work = db.addGroup("Работа");
    const qint64 team = db.addGroup("Отдел", work);
    const qint64 family = db.addGroup("Семья");
    db.addContact(work, "Начальник", {}, {"раб. +7 495 000-00-01"});
    db.addContact(team, "Коллега", {}, {"моб. +7 916 000-00-02"});
    db.addContact(family, "Мама");
    db.addContact(0, "В корне");
    QTemporaryDir dir;
    auto w = openMain();
    openGroup(*w, work);
    ModalAnswer box;
    bool wrong = false;
    const QString path = dir.filePath("work.vcf");
    ModalAnswer file = chooseThen("dlgExport", path, box, &wrong);
    trigger(*w, "mnuMainExport");
    QVERIFY(!wrong);
    QVERIFY(box.wasShown());
    QCOMPARE(box.text(), QStringLiteral("Экспортировано контактов: 2 в «%1»").arg(path));
    const QByteArray out = bytesOf(path);
    QVERIFY(out.contains("FN:Начальник\r\n"));
    QVERIFY(out.contains("FN:Коллега\r\n"));
    // A contact from the subgroup carries the subgroup's own name as its category.
    QVERIFY(out.contains("CATEGORIES:Отдел\r\n"));
    QVERIFY(!out.contains("Мама"));

    // From the root: everything, here as CSV.
    w->TreeView_NodeClick(QStringLiteral("FLD0"));
    QVERIFY(w->treeView()->selectKey(QStringLiteral("FLD0")));
    const QString csv = dir.filePath("all.csv");
    ModalAnswer second = chooseThen("dlgExport", csv, box, &wrong);
    trigger(*w, "mnuMainExport");
    // The two from before plus Мама and the contact in the root make four.
    QCOMPARE(box.text(), QStringLiteral("Экспортировано контактов: 4 в «%1»").arg(csv));
    // The three bytes are the UTF-8 byte order mark; the quoted column captions must follow at
    // once.
    QVERIFY(bytesOf(csv).startsWith("\xEF\xBB\xBF\"Ф.И.О.\",\"Телефоны\""));
    w->close();
}

void TestExchangeMenu::backupWritesACheckedCopy()
{
    TempDatabase db;
    db.addContact(0, "Анна");
    QTemporaryDir dir;
    auto w = openMain();
    ModalAnswer box;
    bool wrong = false;
    const QString path = dir.filePath("copy.mdb");
    ModalAnswer file = chooseThen("dlgBackup", path, box, &wrong);
    trigger(*w, "mnuMainBackup");
    QVERIFY(!wrong);
    QVERIFY(box.wasShown());
    QCOMPARE(box.text(), QStringLiteral("Резервная копия записана и проверена: «%1»").arg(path));
    {
        // A connection with its own name leaves the default one alone. The driver is SQLite
        // whatever the file's extension says.
        QSqlDatabase copy = QSqlDatabase::addDatabase("QSQLITE", "copy");
        copy.setDatabaseName(path);
        QVERIFY(copy.open());
        QSqlQuery query(copy);
        QVERIFY(query.exec("SELECT FULLNAME FROM TBL_PRIVATE") && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("Анна"));
    }
    // The connection and its query went out of scope with the block above; removing it while
    // either was alive would make Qt warn that it is still in use.
    QSqlDatabase::removeDatabase("copy");
    w->close();
}

QTEST_MAIN(TestExchangeMenu)
#include "TestExchangeMenu.moc"
