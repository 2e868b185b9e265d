/*
 * Reads a raw message back with GMime as a receiver would, for tests to compare with what the
 * composer was given, and checks whether the raw bytes could go over SMTP unchanged. ParseMail
 * builds the message from an in-memory stream, reads headers directly, and walks every MIME part
 * through Collect. Collect treats parts with a file name as attachments and keeps the first
 * unnamed text part as the body. WireFault makes one pass over the bytes and reports the first
 * fault it meets.
 */
#include "agent/components/ParsedMail.h"

#include <gmime/gmime.h>

namespace parcelo::test {

namespace {

// Only mailbox entries are kept, so group entries are skipped, and a null list gives an empty
// result.
QStringList Mailboxes(InternetAddressList* list)
{
    QStringList out;
    for (int i = 0; list && i < internet_address_list_length(list); ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address))
            out << QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
    }
    return out;
}

// Writing the data wrapper to a stream decodes the transfer encoding, so base64 or
// quoted-printable content comes back as the original bytes. The bytes are copied into the
// QByteArray before the stream is released.
QByteArray DecodedContent(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    GMimeStream* memory = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(wrapper, memory);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
    QByteArray out(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
    g_object_unref(memory);
    return out;
}

// A part with a file name counts as an attachment even when it is text. The isNull check keeps the
// first body text and ignores later text parts.
void Collect(GMimeObject* parent, GMimeObject* part, gpointer data)
{
    Q_UNUSED(parent);
    auto* mail = static_cast<ParsedMail*>(data);
    if (!GMIME_IS_PART(part))
        return;
    const char* filename = g_mime_part_get_filename(GMIME_PART(part));
    if (filename) {
        mail->attachments.append({QString::fromUtf8(filename), DecodedContent(GMIME_PART(part))});
    } else if (GMIME_IS_TEXT_PART(part) && mail->text.isNull()) {
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
        mail->text = QString::fromUtf8(text ? text : "");
        g_free(text);
    }
}

}  // namespace

ParsedMail ParseMail(const QByteArray& raw)
{
    // Calling g_mime_init on each parse means callers need no separate setup.
    g_mime_init();
    ParsedMail mail;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.constData(), static_cast<size_t>(raw.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    // If GMime cannot build a message, parsed stays false and every field stays empty.
    if (message) {
        mail.parsed = true;
        mail.subject = QString::fromUtf8(g_mime_message_get_subject(message));
        const QStringList from = Mailboxes(g_mime_message_get_from(message));
        mail.from = from.value(0);
        mail.to = Mailboxes(g_mime_message_get_to(message));
        mail.messageId = QString::fromUtf8(g_mime_message_get_message_id(message));
        mail.date = QString::fromUtf8(g_mime_object_get_header(GMIME_OBJECT(message), "Date"));
        g_mime_message_foreach(message, Collect, &mail);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return mail;
}

QString WireFault(const QByteArray& raw)
{
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw.at(i));
        if (c > 127)
            return QStringLiteral("byte %1 above 127 at %2").arg(c).arg(i);
        if (c == '\n') {
            if (i == 0 || raw.at(i - 1) != '\r')
                return QStringLiteral("bare LF at %1").arg(i);
            // i - lineStart - 1 is the line length without its CR. A line starting at 0 whose LF
            // is at 1000 holds 999 characters, the shortest length refused.
            if (i - lineStart - 1 > 998)
                return QStringLiteral("line of %1 characters at %2").arg(i - lineStart - 1).arg(lineStart);
            lineStart = i + 1;
        } else if (c == '\r' && (i + 1 >= raw.size() || raw.at(i + 1) != '\n')) {
            return QStringLiteral("bare CR at %1").arg(i);
        }
    }
    return {};
}

}  // namespace parcelo::test
