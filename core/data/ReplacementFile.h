#pragma once
#include <QString>
#include <QTemporaryFile>

// The new content of a file the user chose, written beside it and put in its
// place in one step: a backup, an export. The file being written is made new
// in the target's folder under a random name ".NAME.XXXXXX.part" (O_EXCL, so
// nothing that is already there under any name, a file, a link or a folder,
// is opened, followed or makes it fail) and has mode 0600 whatever the umask,
// like the database (where the file system keeps modes at all): the user may
// open it up later. commit() replaces the name `target` itself: a link there
// is replaced, its target left alone. Until commit() succeeds the file is
// removed on destruction, so a failure leaves `target` as it was and nothing
// beside it.
//
// While it is open the file holds an exclusive flock() (where the file
// system has them): a ".NAME.XXXXXX.part" of the user's own whose flock can
// be taken is the leftover of a killed program, not the work of a running one.
class ReplacementFile
{
public:
    explicit ReplacementFile(const QString& target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Makes the file. False with errorString() when the folder takes no new file.
    bool open();
    // The path of the file being written, for a writer that opens it by name.
    QString partialPath() const;
    bool write(const QByteArray& bytes);
    // Syncs the file and renames it onto `target`. False with errorString()
    // when that fails; the file is then removed and `target` is unchanged.
    bool commit();
    QString errorString() const;

    // The start and end of the names this class gives its files beside `target`.
    static QString partialPrefix(const QString& target);
    static QString partialSuffix();

private:
    bool failWith(int error);

    QString m_target;
    QTemporaryFile m_file;
    QString m_error;
};
