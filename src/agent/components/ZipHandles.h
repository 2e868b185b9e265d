#pragma once

#include <zip.h>

#include <QFile>
#include <QString>

#include <memory>

// The one place that owns libzip's handles. Everything else in the project
// reaches libzip through these owners and XZip.
namespace parcelo::zip_handle {

struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct EntryClose {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// An open archive. Dropping it discards every pending change; only Close()
// writes the archive (libzip writes a temporary file and renames it, so a
// failed close leaves no half-written archive behind).
class Archive {
public:
    Archive() = default;

    // Opens `path` with libzip's `flags`; on failure the owner is empty and
    // `error` tells why.
    static Archive Open(const QString& path, int flags, QString& error)
    {
        int code = 0;
        Archive archive;
        archive.m_handle.reset(zip_open(QFile::encodeName(path).constData(), flags, &code));
        if (!archive.m_handle) {
            zip_error_t detail;
            zip_error_init_with_code(&detail, code);
            error = QString::fromUtf8(zip_error_strerror(&detail));
            zip_error_fini(&detail);
        }
        return archive;
    }

    [[nodiscard]] explicit operator bool() const { return m_handle != nullptr; }
    [[nodiscard]] zip_t* get() const { return m_handle.get(); }
    [[nodiscard]] QString errorText() const { return QString::fromUtf8(zip_strerror(m_handle.get())); }

    // Writes the archive and releases the handle; false (with errorText()) on failure,
    // in which case the changes are discarded.
    [[nodiscard]] bool Close(QString& error)
    {
        if (zip_close(m_handle.get()) == 0) {
            (void)m_handle.release();  // zip_close freed it
            return true;
        }
        error = errorText();
        m_handle.reset();
        return false;
    }

private:
    std::unique_ptr<zip_t, ArchiveDiscard> m_handle;
};

// A data source not yet handed to an archive; zip_file_add takes it over on success.
using Source = std::unique_ptr<zip_source_t, SourceFree>;
// One entry opened for reading.
using Entry = std::unique_ptr<zip_file_t, EntryClose>;

}  // namespace parcelo::zip_handle
