/*
 * Parses one spooled RFC 5322 message with GMime into a PopMessage, either from a path or from a
 * SpoolFile's descriptor. ReadStream builds the parser and collects the top-level fields and
 * headers. It then hands the body to a Walker, which sorts each leaf into body text, an inline
 * part, or an attachment decoded into its own file. Critical parser warnings reach
 * message.problems through NoteParserIssue. The first attachment failure is kept as the Walker's
 * error, stops the rest of the walk, and becomes SpooledMessage::error.
 */
#include "agent/components/SpooledMessageReader.h"

#include "agent/components/AttachmentNames.h"
#include "agent/components/GMimeSupport.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace parcelo {

namespace {

// A null pointer from GMime becomes a null QString rather than a crash.
QString FromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// A decoded header value with every control character (line breaks included)
// made a blank: an encoded word that decodes to CR LF must not become a header
// line of its own wherever the value is stored or logged.
QString HeaderText(const char* text)
{
    // For example, a Subject that decodes to "Hi\r\nBcc: x" comes back as "Hi  Bcc: x".
    QString value = FromUtf8(text);
    for (QChar& c : value)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return value;
}

// The parser's critical findings: each may mean that part of the message was
// skipped, which must never pass unsaid.
void NoteParserIssue(gint64 offset, GMimeParserWarning issue, const gchar* item, gpointer user_data)
{
    // user_data is the message.problems list that ReadStream registers together with this
    // callback.
    auto* problems = static_cast<QStringList*>(user_data);
    const char* what = nullptr;
    switch (issue) {
    case GMIME_CRIT_NESTING_OVERFLOW:
        what = "parts nested deeper than the MIME parser's limit were not read";
        break;
    case GMIME_CRIT_PART_WITHOUT_HEADERS_OR_CONTENT:
        what = "a part without headers or content was not read";
        break;
    case GMIME_CRIT_MULTIPART_WITHOUT_BOUNDARY:
        what = "a multipart without boundary was read as one part";
        break;
    case GMIME_CRIT_INVALID_HEADER_NAME:
        what = "a header with an invalid name was skipped";
        break;
    // Other warnings are non-critical and are not reported.
    default:
        return;
    }
    QString text = QString::fromLatin1(what) + QStringLiteral(" (at byte ") + QString::number(offset);
    // The item is cut to 80 characters, with control characters blanked, so an odd header name
    // cannot flood the problem list.
    if (item && *item)
        text += QStringLiteral(", ") + HeaderText(item).left(80);
    text += QLatin1Char(')');
    // The same issue at the same offset is listed once, however often the parser reports it.
    if (!problems->contains(text))
        problems->append(text);
}

// The first mailbox address of a list, looking into groups.
QString FirstAddress(InternetAddressList* list)
{
    if (!list)
        return {};
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        // Groups are searched depth-first in list order. For "team: a@x;, b@y" the result is
        // "a@x", from inside the group, before the later mailbox is reached.
        if (INTERNET_ADDRESS_IS_MAILBOX(address))
            return HeaderText(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            const QString inner = FirstAddress(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)));
            if (!inner.isEmpty())
                return inner;
        }
    }
    return {};
}

// The content type as "type/subtype" in lower case followed by the header's
// parameters as they stand, so a test for "text/plain" does not depend on the
// sender's letter case.
QString ContentTypeText(GMimeObject* object)
{
    // The type comes from GMime's parsed content type, while the parameters are copied from the
    // raw header. For example, "Text/Plain; charset=UTF-8" gives "text/plain; charset=UTF-8".
    const GCharPtr mimeType(g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object)));
    QString text = FromUtf8(mimeType.get()).toLower();
    const QString raw = FromUtf8(g_mime_object_get_header(object, "Content-Type"));
    const qsizetype semicolon = raw.indexOf(QLatin1Char(';'));
    if (semicolon >= 0)
        text += raw.mid(semicolon);
    return text;
}

bool IsText(GMimeObject* object)
{
    return g_mime_content_type_is_type(g_mime_object_get_content_type(object), "text", "*");
}

bool IsAttachmentDisposition(GMimeObject* object)
{
    // The disposition is compared without regard to case, so "Attachment" counts. "inline" or no
    // disposition does not.
    const char* disposition = g_mime_object_get_disposition(object);
    return disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
}

// Walks the MIME tree in document order, appending to message.parts as it goes. m_files hands out
// unique names in the attachment folder, and a non-empty m_error ends the walk.
class Walker {
public:
    Walker(const QString& attachmentDir, bool save) : m_dir(attachmentDir), m_files(attachmentDir), m_save(save) {}

    void walkTop(GMimeObject* top, PopMessage& message)
    {
        // A single leaf at the top level is the whole body. Unnamed text that is not marked as an
        // attachment becomes message.text. Anything else, such as a lone PDF, becomes one
        // attachment, named "attachment" when it carries no file name.
        if (GMIME_IS_PART(top) && !GMIME_IS_MULTIPART(top)) {
            GMimePart* part = GMIME_PART(top);
            const bool named = g_mime_part_get_filename(part) != nullptr;
            if (IsText(top) && !named && !IsAttachmentDisposition(top)) {
                message.text = decodedText(top);
                return;
            }
            message.parts << attachment(top, FromUtf8(g_mime_part_get_filename(part)), QString());
            return;
        }
        walk(top, message);
    }

    [[nodiscard]] const QString& error() const { return m_error; }

private:
    void walk(GMimeObject* object, PopMessage& message)
    {
        // After the first attachment failure nothing more is added, so the parts list ends where
        // the message became incomplete.
        if (!m_error.isEmpty())
            return;
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            const int count = g_mime_multipart_get_count(multipart);
            for (int i = 0; i < count; ++i)
                walk(g_mime_multipart_get_part(multipart, i), message);
            return;
        }
        // An attached message is checked before plain parts and saved whole, with "message.eml" as
        // the name when its disposition gives none.
        if (GMIME_IS_MESSAGE_PART(object)) {
            const QString name = FromUtf8(g_mime_object_get_content_disposition_parameter(object, "filename"));
            message.parts << attachment(object, name, QStringLiteral("message.eml"));
            return;
        }
        // Any other object type is skipped silently.
        if (!GMIME_IS_PART(object))
            return;
        const QString name = FromUtf8(g_mime_part_get_filename(GMIME_PART(object)));
        // A file name alone is enough to treat a part as an attachment, even a text part shown
        // inline.
        if (!name.isEmpty() || IsAttachmentDisposition(object)) {
            message.parts << attachment(object, name, QString());
            return;
        }
        // An inline part keeps its content type in any case, but only text parts carry their
        // decoded text.
        message.parts << MessagePart{QString(), ContentTypeText(object), IsText(object) ? decodedText(object) : QString(), QString()};
    }

    static QString decodedText(GMimeObject* object)
    {
        // Only GMime text parts can give decoded text, so any other object gives an empty string.
        if (!GMIME_IS_TEXT_PART(object))
            return {};
        const GCharPtr text(g_mime_text_part_get_text(GMIME_TEXT_PART(object)));
        return FromUtf8(text.get());
    }

    // Writes the decoded content of `object` into a new file and describes it.
    MessagePart attachment(GMimeObject* object, const QString& name, const QString& fallback)
    {
        // The part is returned with its content type even when saving is off or fails. The name
        // and file name are filled in only after the content is written.
        MessagePart part{QString(), ContentTypeText(object), QString(), QString()};
        if (!m_save)
            return part;
        // SafeAttachmentName receives the fallback, so an unnamed part still gets a usable file
        // name.
        const QString safe = SafeAttachmentName(name, fallback.isEmpty() ? QStringLiteral("attachment") : fallback);
        const std::optional<QString> path = m_files.create(safe);
        if (!path) {
            m_error = QStringLiteral("Cannot create a file for attachment \"%1\" in %2").arg(safe, m_dir);
            return part;
        }
        // A half-written file is removed, so the folder never holds a partial attachment under a
        // real name.
        if (!writeContent(object, *path)) {
            QFile::remove(*path);
            m_error = QStringLiteral("Cannot write attachment file %1").arg(*path);
            return part;
        }
        part.fileName = *path;
        part.name = safe;
        return part;
    }

    static bool writeContent(GMimeObject* object, const QString& path)
    {
        GError* error = nullptr;
        // There is no O_CREAT, so the file must already exist, and here it is the one
        // m_files.create just made. O_TRUNC empties it.
        const GObjectPtr<GMimeStream> out(
            g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC, 0644, &error));
        if (!out) {
            g_clear_error(&error);
            return false;
        }
        gssize written = 0;
        // An attached message is written out whole, headers included. A message part with no
        // message inside writes nothing and leaves an empty file.
        if (GMIME_IS_MESSAGE_PART(object)) {
            GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
            written = inner ? g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out.get()) : 0;
        } else if (GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object))) {
            // The data wrapper undoes the transfer encoding, such as base64, so the file holds the
            // decoded bytes.
            written = g_mime_data_wrapper_write_to_stream(content, out.get());
        }
        // No flush: on a file stream that is an fsync per file; the session
        // syncs all its files at once before they count.
        return written >= 0 && g_mime_stream_close(out.get()) == 0;
    }

    QString m_dir;
    UniqueFiles m_files;
    bool m_save;
    QString m_error;
};

}  // namespace

namespace {

// If the text cannot be built into a message, the result has empty fields, no problems beyond any
// warnings already noted, and no error.
SpooledMessage ReadStream(GMimeStream* in, const QString& attachmentDir, bool saveAttachments)
{
    SpooledMessage result;
    const GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(in));
    // Content stays in the file: parts refer to ranges of it instead of copies.
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    const GMimeParserOptionsPtr options(g_mime_parser_options_new());
    PopMessage& message = result.message;
    // The callback writes into message.problems, which lives inside result and so outlives the
    // parser.
    g_mime_parser_options_set_warning_callback(options.get(), NoteParserIssue, &message.problems);
    const GObjectPtr<GMimeMessage> mime(g_mime_parser_construct_message(parser.get(), options.get()));
    if (!mime)
        return result;

    message.subject = HeaderText(g_mime_message_get_subject(mime.get()));
    message.from = FirstAddress(g_mime_message_get_from(mime.get()));
    message.firstTo = FirstAddress(g_mime_message_get_to(mime.get()));
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(mime.get()));
    const int headerCount = g_mime_header_list_get_count(headers);
    // Every header is kept in its original order, duplicates included, with the decoded value
    // blanked of control characters and trimmed.
    for (int i = 0; i < headerCount; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        message.headers.append({FromUtf8(g_mime_header_get_name(header)),
                                HeaderText(g_mime_header_get_value(header)).trimmed()});
    }
    // A message without a body part keeps its headers, has no parts and gets no error.
    if (GMimeObject* body = g_mime_message_get_mime_part(mime.get())) {
        Walker walker(attachmentDir, saveAttachments);
        walker.walkTop(body, message);
        result.error = walker.error();
    }
    return result;
}

}  // namespace

SpooledMessage ReadSpooledMessage(const QString& spoolPath, const QString& attachmentDir, bool saveAttachments)
{
    EnsureGMimeInitialized();
    GError* error = nullptr;
    // The stream is opened straight from the file, so the message is parsed without being loaded
    // into memory.
    const GObjectPtr<GMimeStream> in(
        g_mime_stream_fs_open(QFile::encodeName(spoolPath).constData(), O_RDONLY, 0, &error));
    if (!in) {
        SpooledMessage result;
        // The GError message is used only when GMime supplied one, and it is freed on this path.
        result.error = QStringLiteral("Cannot read spooled message %1: %2")
                           .arg(spoolPath, error ? QString::fromUtf8(error->message) : QString());
        g_clear_error(&error);
        return result;
    }
    return ReadStream(in.get(), attachmentDir, saveAttachments);
}

SpooledMessage ReadSpooledMessage(SpoolFile& spool, const QString& attachmentDir, bool saveAttachments)
{
    EnsureGMimeInitialized();
    // GMime's stream owns a descriptor of its own; both share the file offset,
    // which only the stream moves while it lives.
    const int fd = spool.fd() < 0 ? -1 : ::dup(spool.fd());
    // The spool's writes leave the shared offset at the end of the file, so it must be moved back
    // to 0 or the parser would see an empty message.
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        SpooledMessage result;
        result.error = QStringLiteral("Cannot read the spooled message: %1").arg(spool.errorString());
        if (fd >= 0)
            ::close(fd);
        return result;
    }
    // From here the GMime stream holds the duplicate descriptor; only the failure path above
    // closes it by hand.
    const GObjectPtr<GMimeStream> in(g_mime_stream_fs_new(fd));
    return ReadStream(in.get(), attachmentDir, saveAttachments);
}

}  // namespace parcelo
