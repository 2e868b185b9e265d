#pragma once

#include "common/status/Status.h"

#include <QString>

#include <optional>
#include <vector>

namespace parcelo {

// While a file is packed it lies in a claim folder beside its place:
//
//   <folder>/.parcelo-packing/<id>             sent as it is (a copy in OutMailDir)
//   <folder>/.parcelo-packing/<id> <archive>   packed into OutMailDir/<archive>
//
// <id> is the OutMail id its message is queued under. The message is queued in
// one transaction before the claimed file is deleted, so a run broken off at any
// point leaves each file either in its folder, or claimed with its message
// queued (the claim is then only finished: the file goes), or claimed without
// a message (the file goes back to its folder, a half-made archive goes). The
// folder name says which: it names the message to look for and the archive to
// clear. Nothing is lost and nothing is queued twice.
inline constexpr const char* kClaimFolderName = ".parcelo-packing";

struct ClaimTag {
    qint32 id = 0;
    QString archive;  // the archive in OutMailDir; empty when the file is sent as it is

    [[nodiscard]] QString folderName() const;
    // The tag of a claim folder's name; no value for a name that is no tag.
    [[nodiscard]] static std::optional<ClaimTag> fromFolderName(const QString& name);
};

// A claimed file: its own name, in the claim folder of its tag.
struct Claim {
    ClaimTag tag;
    QString name;  // empty: the claim folder holds no file (broken off before the move)
};

// The claim folders of one source folder.
class ClaimArea {
public:
    // `folder` ends in "/".
    explicit ClaimArea(QString folder) : m_folder(std::move(folder)) {}

    [[nodiscard]] const QString& folder() const { return m_folder; }
    // Where the claimed file lies.
    [[nodiscard]] QString pathOf(const Claim& claim) const;

    // The claims earlier runs left, in id order.
    [[nodiscard]] std::vector<Claim> leftovers() const;

    // Moves folder + `name` into the claim folder of `tag`, which must not exist yet.
    [[nodiscard]] Status claim(const QString& name, const ClaimTag& tag) const;
    // Renames the claim folder to the one of `tag` (the message was queued under another id).
    [[nodiscard]] Status retag(Claim& claim, const ClaimTag& tag) const;
    // Puts the file back as folder + name and removes its claim folder. When that
    // name has been taken meanwhile the file stays claimed (the next run tries
    // again) and the failure says so.
    [[nodiscard]] Status release(const Claim& claim) const;
    // The file's message is queued: removes the claim folder with what is left in it.
    [[nodiscard]] Status finish(const Claim& claim) const;
    // Removes the folder of claim folders when no claim is left in it. Once per
    // pass over the folder, not per file: making and removing a folder costs
    // a file system round trip (and a discard on some mounts) each time.
    void tidy() const;

private:
    [[nodiscard]] QString root() const;
    [[nodiscard]] QString folderOf(const ClaimTag& tag) const;

    QString m_folder;
};

}  // namespace parcelo
