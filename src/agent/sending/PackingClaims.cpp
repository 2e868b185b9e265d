/*
 * Claimed files live on disk: rename moves each one into a folder under the source folder's claim
 * root, named after its OutMail id and optional archive. Later it is either moved back (release)
 * or deleted together with its folder (finish). ClaimTag converts between a tag and that folder
 * name; leftovers reads the folders a broken run left behind, in id order. A caller claims first,
 * may retag when the id or archive changes, and ends with release or finish. tidy removes the
 * emptied root once per pass.
 */
#include "agent/sending/PackingClaims.h"

#include "agent/sending/DurableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace parcelo {
namespace {

Status FileFailure(const QString& what, const QString& path)
{
    // Every file failure carries the number -1, with the path added to its text.
    return Status::failure(-1, what + QStringLiteral(" ") + path);
}

// rename(2): atomic, and within one folder tree always on one file system.
bool MovePath(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

QString ClaimTag::folderName() const
{
    // For example, id 57 with archive "a.zip" gives "57 a.zip", and with no archive gives "57".
    return archive.isEmpty() ? QString::number(id) : QString::number(id) + QLatin1Char(' ') + archive;
}

std::optional<ClaimTag> ClaimTag::fromFolderName(const QString& name)
{
    // Only the first blank splits the name, so an archive name containing blanks survives the
    // round trip.
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    const QString number = blank < 0 ? name : name.left(blank);
    bool ok = false;
    const qint32 id = number.toInt(&ok);
    // Comparing with QString::number rejects names such as "057", "+57", "0" and "-3", so each tag
    // has exactly one folder name.
    if (!ok || id <= 0 || number != QString::number(id))
        return std::nullopt;
    ClaimTag tag{id, blank < 0 ? QString() : name.mid(blank + 1)};
    // A name like "57 " (a blank followed by nothing) is refused, because folderName never
    // produces it.
    if (blank >= 0 && tag.archive.isEmpty())
        return std::nullopt;
    return tag;
}

QString ClaimArea::root() const
{
    return m_folder + QLatin1String(kClaimFolderName);
}

QString ClaimArea::folderOf(const ClaimTag& tag) const
{
    return root() + QLatin1Char('/') + tag.folderName();
}

QString ClaimArea::pathOf(const Claim& claim) const
{
    return folderOf(claim.tag) + QLatin1Char('/') + claim.name;
}

std::vector<Claim> ClaimArea::leftovers() const
{
    std::vector<Claim> claims;
    const QDir dir(root());
    // Folders whose names are no tag are skipped and left untouched.
    for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const std::optional<ClaimTag> tag = ClaimTag::fromFolderName(entry);
        if (!tag)
            continue;
        const QStringList files = QDir(dir.filePath(entry)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        // Only the first file by name is taken. An empty folder yields an empty name, meaning the
        // run broke off before the move.
        claims.push_back({*tag, files.isEmpty() ? QString() : files.constFirst()});
    }
    std::sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) { return a.tag.id < b.tag.id; });
    return claims;
}

Status ClaimArea::claim(const QString& name, const ClaimTag& tag) const
{
    const QString target = folderOf(tag);
    // An existing folder may hold another claim, so it is refused rather than reused.
    if (QFileInfo::exists(target))
        return FileFailure(QStringLiteral("A claim folder of that name is in the way:"), target);
    if (!QDir().mkpath(target))
        return FileFailure(QStringLiteral("Cannot make the claim folder"), target);
    if (!MovePath(m_folder + name, target + QLatin1Char('/') + name)) {
        // The just-made folder is removed so that leftovers reports no claim for a file that never
        // moved.
        QDir().rmdir(target);
        return FileFailure(QStringLiteral("Cannot move the file into its claim folder:"), m_folder + name);
    }
    return Status::success();
}

Status ClaimArea::retag(Claim& claim, const ClaimTag& tag) const
{
    if (tag.folderName() == claim.tag.folderName())
        return Status::success();
    const QString target = folderOf(tag);
    if (QFileInfo::exists(target) || !MovePath(folderOf(claim.tag), target))
        return FileFailure(QStringLiteral("Cannot rename the claim folder to"), target);
    claim.tag = tag;
    return Status::success();
}

Status ClaimArea::release(const Claim& claim) const
{
    if (!claim.name.isEmpty()) {
        const QString home = m_folder + claim.name;
        // isSymLink also catches a dangling link, which exists reports as absent.
        if (QFileInfo::exists(home) || QFileInfo(home).isSymLink())
            return FileFailure(QStringLiteral("Another file has taken its place:"), home);
        if (const Status moved = MoveWithoutReplacing(pathOf(claim), home); !moved.ok())
            return moved;
    }
    // With an empty name there is no file to move back, so only the folder is removed.
    return finish(claim);
}

Status ClaimArea::finish(const Claim& claim) const
{
    QDir folder(folderOf(claim.tag));
    // A folder that is already gone counts as finished, so finish can be repeated safely.
    if (folder.exists() && !folder.removeRecursively())
        return FileFailure(QStringLiteral("Cannot remove the claim folder"), folder.path());
    return Status::success();
}

void ClaimArea::tidy() const
{
    // With an empty folder, root would be a relative path, so nothing is removed.
    if (!m_folder.isEmpty())
        QDir().rmdir(root());  // only succeeds when empty
}

}  // namespace parcelo
