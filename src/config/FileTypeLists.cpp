#include "config/FileTypeLists.h"

#include "platform/Controls.h"

#include <QSet>
#include <QSignalBlocker>

namespace vantor {

std::optional<FileTypeEntry> SplitFileTypeEntry(const QString &entry)
{
    const qsizetype comma = entry.indexOf(u',');
    if (comma < 0 || comma + 1 == entry.size())
        return std::nullopt;
    return FileTypeEntry{entry.left(comma), entry.mid(comma + 1)};
}

namespace {

// The type of the lowest entry ending with `extension` under `sensitivity`; nullopt for none.
std::optional<QString> typeEndingWith(const QString &extension, const QStringList &fileTypesList,
                                      Qt::CaseSensitivity sensitivity)
{
    for (const QString &entry : fileTypesList) {
        const qsizetype comma = entry.indexOf(u',');
        if (comma >= 0 && entry.endsWith(extension, sensitivity))
            return entry.left(comma);
    }
    return std::nullopt;
}

}  // namespace

QString FileTypeOf(const QString &fileName, const QStringList &fileTypesList)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : fileName.mid(dot);
    // An exact match decides first, so that a list holding both ".JPG" and ".jpg" keeps them
    // apart; letter case alone never leaves a file without a type.
    if (auto type = typeEndingWith(extension, fileTypesList, Qt::CaseSensitive))
        return *type;
    if (auto type = typeEndingWith(extension, fileTypesList, Qt::CaseInsensitive))
        return *type;
    return QStringLiteral("");
}

namespace {

bool hasKind(const ListBox &lstLOOKFOR, const QString &kindLower)
{
    for (int i = 0; i < lstLOOKFOR.count(); ++i)
        if (lstLOOKFOR.text(i).toLower() == kindLower)
            return true;
    return false;
}

// The entry belongs to the kind when its own kind is the same text ignoring case. (Comparing
// the kinds themselves, rather than matching the entry against the kind as a wildcard pattern,
// keeps a kind holding "*", "?", "#" or "[" from claiming other kinds' entries.)
std::optional<QString> typeOfKind(const QString &entry, const QString &kindLower)
{
    const auto split = SplitFileTypeEntry(entry);
    if (!split || split->kind.toLower() != kindLower)
        return std::nullopt;
    return split->type;
}

}  // namespace

void InitLstLOOKFOR(const ListBox &lstFILETYPESLIST, ListBox &lstLOOKFOR, ListBox &lstFILETYPES)
{
    lstLOOKFOR.clear();
    lstFILETYPES.clear();
    for (const QString &entry : lstFILETYPESLIST.items()) {
        const auto split = SplitFileTypeEntry(entry);
        if (split && !hasKind(lstLOOKFOR, split->kind.toLower()))
            lstLOOKFOR.addItem(split->kind);
    }
}

void SyncLstFILETYPES(const ListBox &lstFILETYPESLIST, const ListBox &lstLOOKFOR, ListBox &lstFILETYPES)
{
    // The types of an unselected kind go, even when a selected kind offers them too: such a type
    // comes back unselected.
    const QStringList &hostEntries = lstFILETYPESLIST.items();
    QSet<QString> dropped;
    QStringList wanted;
    for (int k = 0; k < lstLOOKFOR.count(); ++k) {
        const QString kind = lstLOOKFOR.text(k).toLower();
        for (const QString &entry : hostEntries) {
            const auto type = typeOfKind(entry, kind);
            if (!type)
                continue;
            if (!lstLOOKFOR.selected(k))
                dropped.insert(*type);
        }
    }
    // The types that stay keep their places; those of newly selected kinds follow at the end,
    // kind by kind in the order of "Look for".
    for (const QString &type : lstFILETYPES.items())
        if (!dropped.contains(type) && !wanted.contains(type))
            wanted << type;
    for (int k = 0; k < lstLOOKFOR.count(); ++k) {
        if (!lstLOOKFOR.selected(k))
            continue;
        const QString kind = lstLOOKFOR.text(k).toLower();
        for (const QString &entry : hostEntries) {
            const auto type = typeOfKind(entry, kind);
            if (type && !wanted.contains(*type))
                wanted << *type;
        }
    }
    QSet<QString> keepSelected;
    for (int t = 0; t < lstFILETYPES.count(); ++t)
        if (lstFILETYPES.selected(t) && !dropped.contains(lstFILETYPES.text(t)))
            keepSelected.insert(lstFILETYPES.text(t));

    bool same = lstFILETYPES.items() == wanted;
    for (int t = 0; same && t < lstFILETYPES.count(); ++t)
        same = lstFILETYPES.selected(t) == keepSelected.contains(lstFILETYPES.text(t));
    if (same)
        return;

    // Rebuilt quietly: a change of kinds is no click on the types; views hear of it once.
    {
        const QSignalBlocker quiet(&lstFILETYPES);
        lstFILETYPES.clear();
        for (const QString &type : wanted) {
            lstFILETYPES.addItem(type);
            if (keepSelected.contains(type))
                lstFILETYPES.setSelected(lstFILETYPES.count() - 1, true);
        }
    }
    emit lstFILETYPES.itemsChanged();
}

}  // namespace vantor
