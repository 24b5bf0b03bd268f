#pragma once
// What the phone directory's GUI tests share: a loaded and shown main
// window, and its list and tree read back as text.
#include "ContactListView.h"
#include "GroupTreeView.h"
#include "frmMain.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <memory>

inline std::unique_ptr<frmMain> openMain()
{
    auto w = std::make_unique<frmMain>();
    w->Form_Load();
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get())) {
        qWarning("the main window did not become active");
    }
    return w;
}

// The row texts of the list, top to bottom.
inline QStringList texts(const frmMain& w)
{
    QStringList result;
    for (int pos = 1; pos <= w.listView()->count(); ++pos) {
        result << w.listView()->item(pos).text;
    }
    return result;
}

// Selects the node of a group and opens it as a click would.
inline void openGroup(frmMain& w, qint64 id)
{
    QVERIFY(w.treeView()->selectKey(QStringLiteral("FLD%1").arg(id)));
    w.TreeView_NodeClick(w.treeView()->selectedKey());
}

// Selects the row of `text` as a click would; false when there is none.
inline bool chooseRow(frmMain& w, const QString& text)
{
    for (int pos = 1; pos <= w.listView()->count(); ++pos) {
        if (w.listView()->item(pos).text == text) {
            w.listView()->selectPosition(pos);
            w.ListView_ItemClick(pos);
            return true;
        }
    }
    return false;
}
