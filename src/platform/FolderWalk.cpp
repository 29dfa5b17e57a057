#include "platform/FolderWalk.h"

#include <vector>

namespace vantor {

bool WalkFolders(const FileLayer &files, const QString &root, const FolderWalkSteps &steps)
{
    // Sub-folders are pushed in reverse so that they come off the stack in alphabetical order,
    // which gives the order of a recursive walk without its depth of calls.
    std::vector<QString> pending{root};
    while (!pending.empty()) {
        if (steps.stop && steps.stop())
            return false;
        const QString folder = std::move(pending.back());
        pending.pop_back();
        SkippedNames skipped;
        const auto subFolders = files.listSubFolders(folder, &skipped);
        if (steps.skipped)
            steps.skipped(folder, skipped);
        if (!subFolders) {
            if (steps.unlisted)
                steps.unlisted(folder, subFolders.error());
            continue;
        }
        if (steps.visit)
            steps.visit(folder);
        for (auto it = subFolders->crbegin(); it != subFolders->crend(); ++it)
            pending.push_back(*it);
    }
    return true;
}

}  // namespace vantor
