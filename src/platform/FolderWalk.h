#pragma once
// The one walk over a folder tree: depth first, each folder before its sub-folders, the
// sub-folders in alphabetical order, each one's whole tree before its next sibling. It goes
// through FileLayer::listSubFolders, so hidden folders and symbolic links are never entered (a
// link back up the tree cannot make it loop) and names that cannot be stored are reported, not
// walked. It keeps its own stack of folders to visit, so the depth of a tree never costs call
// stack.
#include "platform/FileLayer.h"

#include <functional>

namespace vantor {

// What the walk tells its caller, in this order for each folder it reaches. Every step is
// optional.
struct FolderWalkSteps {
    // Asked before each folder is listed; true ends the walk there, leaving that folder and all
    // still to come unlisted.
    std::function<bool()> stop;
    // After each listing, whether or not it succeeded: the sub-folders it left out because their
    // names cannot be stored (often none).
    std::function<void(const QString &folder, const SkippedNames &skipped)> skipped;
    // A folder that could not be listed (gone, cannot be entered, a read error), with the
    // reason ("Permission denied"): it is not visited and its tree is left out; the walk goes on
    // with the next folder.
    std::function<void(const QString &folder, const QString &reason)> unlisted;
    // A folder that was listed: the root as given, the others as full paths without a trailing
    // backslash. Its sub-folders are walked after this returns.
    std::function<void(const QString &folder)> visit;
};

// Walks the tree under `root` (a Windows-form folder path, with or without trailing
// backslash). Returns false when `stop` ended the walk, true when it went through the tree.
bool WalkFolders(const FileLayer &files, const QString &root, const FolderWalkSteps &steps);

}  // namespace vantor
