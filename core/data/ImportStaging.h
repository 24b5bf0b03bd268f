#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// A database of the connection's own, attached as `import_stage` (in the
// system's temporary folder, gone once detached), that an import gathers its
// rows in while it reads a file, so that the user's file is written in one
// short transaction at the end: until then other programs read and write it
// as usual, and a stop or a failure leaves it untouched. The rows are
// committed to it in batches, so that no transaction stays open on the
// connection while the file is read; nothing of the user's file is locked by
// a batch, as long as no statement of one reads it. Throws SqlError.
class ImportStaging
{
public:
    // Attaches it and makes its tables by `tables`, CREATE TABLE statements
    // on import_stage.
    explicit ImportStaging(const QStringList& tables);
    // Rolls back a batch still open and detaches it.
    ~ImportStaging();
    ImportStaging(const ImportStaging&) = delete;
    ImportStaging& operator=(const ImportStaging&) = delete;

    // Before each row is staged: opens a batch when none is open.
    void beginRow();
    // After each row: commits the batch once it holds kBatch rows.
    void rowDone();
    // Commits what is staged so far; before the user's file is read or written.
    void endBatch();
    bool batchOpen() const { return m_batchOpen; }

    static constexpr int kBatch = 5000;

private:
    bool m_attached = false;
    bool m_batchOpen = false;
    int m_inBatch = 0;
};

// The data version of the connection's main file: it changes when another
// connection commits a change to it, so that an import tells whether what it
// read before it staged its rows still holds at the copy.
qint64 MainDataVersion();

// Before the copy's write lock is taken: while the main file's data version
// is not `version` (what the import read its rows against), takes it as read
// and calls `catchUp` (which drops what another program stored meanwhile), a
// few times over while that program goes on storing. Only a change in the
// last moment is then left for the look under the lock.
void CatchUpBeforeTheCopy(qint64& version, const std::function<void()>& catchUp);
