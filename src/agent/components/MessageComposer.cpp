/*
 * Builds an Internet message with GMime from an OutgoingMessage and writes it to a spool file
 * ready for SMTP DATA. ComposeMessage makes sure GMime is initialised, has Build assemble the
 * headers and body in memory, opens the output stream and hands both to Write, which serialises
 * with CRLF line ends. BuiltMessage carries the GMime message and the ComposeResult between these
 * steps, and the envelope addresses are gathered into the result while the From and To headers are
 * filled. Build stops at the first unreadable address or attachment, leaving the reason in
 * result.error, and nothing is written then.
 */
#include "agent/components/MessageComposer.h"

#include "agent/components/AddressList.h"
#include "agent/components/GMimeSupport.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace parcelo {

namespace {

// Takes ownership of `error` and frees it after copying its message, so callers must not use the
// GError afterwards; a null error gives a generic text.
QString TakeError(GError* error)
{
    if (!error)
        return QStringLiteral("unknown error");
    const QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text;
}

// Appends the bare address of each mailbox, with an IDN domain in its ASCII form, and descends
// into groups so that their members count as well: "Team: a@x, b@y;" adds a@x and b@y and nothing
// for the group itself.
void CollectMailboxes(InternetAddressList* list, QList<QByteArray>& out)
{
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address))
            out << QByteArray(internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(address)));
        else if (INTERNET_ADDRESS_IS_GROUP(address))
            CollectMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), out);
    }
}

// Adds the addresses in `text` to the header `type` and their bare forms to
// `envelope`; false when no mailbox could be read.
bool AddAddresses(GMimeMessage* message, GMimeAddressType type, const QString& text, QList<QByteArray>& envelope)
{
    GObjectPtr<InternetAddressList> parsed(internet_address_list_parse(nullptr, text.toUtf8().constData()));
    if (!parsed)
        return false;
    // Counting before and after tells a text that holds a mailbox from one that parses but yields
    // none (only empty groups), which fails just as an unparsable text does.
    const qsizetype before = envelope.size();
    CollectMailboxes(parsed.get(), envelope);
    if (envelope.size() == before)
        return false;
    // The header is only extended once at least one mailbox was found, so a failing entry adds
    // nothing to the message.
    internet_address_list_append(g_mime_message_get_addresses(message, type), parsed.get());
    return true;
}

QString DomainOf(const QString& address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    QString domain = at < 0 ? QString() : address.mid(at + 1);
    domain.remove(QLatin1Char('>')).remove(QLatin1Char(' '));
    return domain.isEmpty() ? QStringLiteral("localhost") : domain;
}

// The Date header keeps the sender's wall-clock offset: the instant is made in UTC and then moved
// to a fixed zone at date's offset, so a time at +02:00 is written with +0200. Seconds are whole;
// the three GLib objects are released once the date is set.
void SetDate(GMimeMessage* message, const QDateTime& date)
{
    GDateTime* utc = g_date_time_new_from_unix_utc(date.toSecsSinceEpoch());
    GTimeZone* zone = g_time_zone_new_offset(date.offsetFromUtc());
    GDateTime* local = g_date_time_to_timezone(utc, zone);
    g_mime_message_set_date(message, local);
    g_date_time_unref(local);
    g_time_zone_unref(zone);
    g_date_time_unref(utc);
}

// The body is a text/plain part in UTF-8 whose transfer encoding is the best one GMime finds under
// the 7-bit constraint, so the message never needs 8BITMIME.
GObjectPtr<GMimeTextPart> MakeTextPart(const QString& text)
{
    GObjectPtr<GMimeTextPart> part(g_mime_text_part_new_with_subtype("plain"));
    // Lines end in LF inside GMime; the DOS newline format writes them as CRLF.
    QString lines = text;
    // Only CRLF pairs are folded; a lone CR or LF is left as it is.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QByteArray utf8 = lines.toUtf8();
    GObjectPtr<GMimeStream> bytes(g_mime_stream_mem_new_with_buffer(utf8.constData(), static_cast<size_t>(utf8.size())));
    GObjectPtr<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(bytes.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(part.get()), content.get());
    g_mime_text_part_set_charset(part.get(), "utf-8");
    g_mime_part_set_content_encoding(
        GMIME_PART(part.get()), g_mime_part_get_best_content_encoding(GMIME_PART(part.get()), GMIME_ENCODING_CONSTRAINT_7BIT));
    return part;
}

// Opens the file read-only as a stream behind the part, so its bytes are read and base64-encoded
// while the message is written. On failure it sets `error` with the path and the system's reason
// and returns a null part.
GObjectPtr<GMimePart> MakeAttachment(const QString& path, QString& error)
{
    GError* gerror = nullptr;
    GObjectPtr<GMimeStream> file(g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, &gerror));
    if (!file) {
        error = QStringLiteral("Attachment %1 cannot be read: %2").arg(path, TakeError(gerror));
        return {};
    }
    GObjectPtr<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(file.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    GObjectPtr<GMimePart> part(g_mime_part_new_with_type("application", "octet-stream"));
    g_mime_part_set_content(part.get(), content.get());
    g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
    // Only the file's base name goes into the part; the directory stays out of the message.
    g_mime_part_set_filename(part.get(), QFileInfo(path).fileName().toUtf8().constData());
    return part;
}

// A message built in memory (its attachments still in their files), or the
// reason it cannot be.
struct BuiltMessage {
    ComposeResult result;
    GObjectPtr<GMimeMessage> mime;
};

// Fills the headers in a fixed order (date, Message-ID, From, To, Subject) and then the body. An
// early return leaves `built.mime` partly filled and result.error set; the caller checks ok()
// before writing.
BuiltMessage Build(const OutgoingMessage& message, const QDateTime& date)
{
    BuiltMessage built;
    ComposeResult& result = built.result;
    GObjectPtr<GMimeMessage>& mime = built.mime;
    mime.reset(g_mime_message_new(TRUE));

    SetDate(mime.get(), date);
    result.messageId = message.messageId;
    // With no Message-ID of the message's own, one is generated at the sender's domain (see
    // DomainOf); it is reported back in the result so the caller can keep it.
    if (result.messageId.isEmpty()) {
        GCharPtr generated(g_mime_utils_generate_message_id(DomainOf(message.from).toUtf8().constData()));
        result.messageId = QString::fromUtf8(generated.get());
    }
    g_mime_message_set_message_id(mime.get(), result.messageId.toUtf8().constData());
    QList<QByteArray> senders;
    // A blank sender adds no From header and leaves envelopeFrom empty.
    if (!message.from.trimmed().isEmpty()) {
        if (!AddAddresses(mime.get(), GMIME_ADDRESS_TYPE_FROM, message.from, senders)) {
            result.error = QStringLiteral("The sender address \"%1\" cannot be read").arg(message.from);
            return built;
        }
        // When the From text names several mailboxes, the first one becomes the envelope sender.
        result.envelopeFrom = senders.constFirst();
    }
    // A recipient text may hold a list, separated by "," or ";": every entry is
    // sent to, and one that is no address stops the message rather than being left out.
    for (const QString& to : message.to) {
        const AddressList list = ParseAddressList(to);
        if (!list.ok()) {
            result.error = QStringLiteral("The recipient address \"%1\" cannot be read").arg(list.unreadable);
            return built;
        }
        for (const QString& address : list.addresses) {
            // Each entry is parsed again by GMime, and its mailboxes are appended to envelopeTo in
            // order; duplicates across entries are kept as they come.
            if (!AddAddresses(mime.get(), GMIME_ADDRESS_TYPE_TO, address, result.envelopeTo)) {
                result.error = QStringLiteral("The recipient address \"%1\" cannot be read").arg(address);
                return built;
            }
        }
    }
    // The subject is passed with the utf-8 charset, so non-ASCII text is encoded for the header.
    g_mime_message_set_subject(mime.get(), message.subject.toUtf8().constData(), "utf-8");

    GObjectPtr<GMimeTextPart> text = MakeTextPart(message.text);
    // Without attachments the text part is the whole body; otherwise it is the first part of a
    // multipart/mixed, followed by each attachment in list order.
    if (message.attachments.isEmpty()) {
        g_mime_message_set_mime_part(mime.get(), GMIME_OBJECT(text.get()));
    } else {
        GObjectPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(text.get()));
        for (const QString& path : message.attachments) {
            // MakeAttachment writes its reason straight into result.error, so returning `built`
            // carries it to the caller.
            GObjectPtr<GMimePart> part = MakeAttachment(path, result.error);
            if (!part)
                return built;
            g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
        }
        g_mime_message_set_mime_part(mime.get(), GMIME_OBJECT(mixed.get()));
    }
    return built;
}

// Writes the built message to `out`; `target` names the file in error texts.
ComposeResult Write(BuiltMessage& built, GMimeStream* out, const QString& target)
{
    ComposeResult& result = built.result;
    GMimeFormatOptionsPtr format(g_mime_format_options_new());
    g_mime_format_options_set_newline_format(format.get(), GMIME_NEWLINE_FORMAT_DOS);
    // No flush: a file stream's flush is an fsync, and the spool file need not
    // outlive the process. A failed write still fails here.
    const gint64 written = g_mime_object_write_to_stream(GMIME_OBJECT(built.mime.get()), format.get(), out);
    // A negative count is GMime's failure signal; a partial file may be left behind.
    if (written < 0)
        result.error = QStringLiteral("%1 cannot be written").arg(target);
    // The caller takes the size from the file: what the stream reports is
    // counted before the line ends become CRLF.
    return result;
}

}  // namespace

// Replaces any file at spoolPath (truncated, created with mode 0600 when new). The size is read
// from the file even when writing failed, so it then counts what reached the file.
ComposeResult ComposeMessage(const OutgoingMessage& message, const QString& spoolPath, const QDateTime& date)
{
    EnsureGMimeInitialized();
    BuiltMessage built = Build(message, date);
    if (!built.result.ok())
        return built.result;
    GError* gerror = nullptr;
    GObjectPtr<GMimeStream> out(
        g_mime_stream_fs_open(QFile::encodeName(spoolPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600, &gerror));
    if (!out) {
        built.result.error = QStringLiteral("The spool file %1 cannot be written: %2").arg(spoolPath, TakeError(gerror));
        return built.result;
    }
    ComposeResult result = Write(built, out.get(), QStringLiteral("The spool file ") + spoolPath);
    // Closing is checked only after a successful write, and a failing close fails the whole
    // compose.
    if (result.ok() && g_mime_stream_close(out.get()) != 0)
        result.error = QStringLiteral("The spool file %1 cannot be written").arg(spoolPath);
    result.size = QFileInfo(spoolPath).size();
    return result;
}

// Writes into the caller's spool file instead of a path; the file is emptied first and its size
// comes from the spool object.
ComposeResult ComposeMessage(const OutgoingMessage& message, SpoolFile& spool, const QDateTime& date)
{
    EnsureGMimeInitialized();
    BuiltMessage built = Build(message, date);
    if (!built.result.ok())
        return built.result;
    // GMime's stream owns a descriptor of its own, at the start of the emptied file.
    const int fd = spool.clear() ? ::dup(spool.fd()) : -1;
    if (fd < 0) {
        built.result.error = QStringLiteral("Cannot write %1").arg(spool.errorString());
        return built.result;
    }
    GObjectPtr<GMimeStream> out(g_mime_stream_fs_new(fd));
    ComposeResult result = Write(built, out.get(), QStringLiteral("The spool file"));
    // A successful GMime write still fails when the spool reports that not all of it was written.
    if (result.ok() && !spool.written())
        result.error = QStringLiteral("Cannot write %1").arg(spool.errorString());
    result.size = spool.size();
    return result;
}

}  // namespace parcelo
