#pragma once
// The "What" tab's two lists, built from the host's file-type entries ("kind,type", the hidden
// list lstFILETYPESLIST): lstLOOKFOR offers the kinds, lstFILETYPES the types of the selected
// kinds. The folder scan and the disc scan look only for the types selected in lstFILETYPES.
//
// Kinds are compared in lower case and shown in their first spelling; types are compared
// exactly. An entry without a comma, or with nothing after it, names no kind and type: it stays
// in the hidden list but offers nothing, since no file could be matched by it.
#include <QString>
#include <QStringList>
#include <optional>

namespace vantor {

class ListBox;

struct FileTypeEntry {
    QString kind;   // the text before the first comma
    QString type;   // the text after it
};

std::optional<FileTypeEntry> SplitFileTypeEntry(const QString &entry);

// The host's file type of a file name, as the folder scan and the disc scan store it: the
// extension is the text from the name's last "." ("" without one, so that the first entry
// matches); the entry with the lowest index ("Photos,.jpg") whose text ends with the extension
// exactly gives the text before its comma, and when none does, the lowest one that ends with it
// without regard to case (cameras write "IMG_0001.JPG"). Entries without a comma name no type.
// "" (an empty text, never a null one) when no entry matches.
QString FileTypeOf(const QString &fileName, const QStringList &fileTypesList);

// Rebuilds lstLOOKFOR from the hidden list (distinct kinds, in order of first occurrence) and
// empties lstFILETYPES.
void InitLstLOOKFOR(const ListBox &lstFILETYPESLIST, ListBox &lstLOOKFOR, ListBox &lstFILETYPES);

// Brings lstFILETYPES in line with the kinds selected in lstLOOKFOR: the types of unselected
// kinds go, those that stay keep their places and their selection, and the types of newly
// selected kinds are added at the end (kind by kind as lstLOOKFOR lists them, types as the host
// lists them), each once, unselected. A type of two kinds goes when either is unselected and
// comes back, unselected, at the end when the other is selected. Emits no click of
// lstFILETYPES, only itemsChanged when anything changed.
void SyncLstFILETYPES(const ListBox &lstFILETYPESLIST, const ListBox &lstLOOKFOR, ListBox &lstFILETYPES);

}  // namespace vantor
