#pragma once

#include <QString>
#include <QVariant>

namespace parcelo {

// The editor's copy of one row of the table MailSettings, with change tracking.
// Every setter stores a value only when it differs from the one held, and then
// marks the record dirty: texts compare case-sensitively, the three Variant
// fields by value (a Null column and an empty field are the same value). A new
// record holds empty texts, 0, empty Variants and False, and is clean; nothing
// makes it clean again. The store and the window save every field regardless.
class MailSettings {
public:
    [[nodiscard]] qint32 id() const { return m_id; }
    void setId(qint32 value) { assign(m_id, value); }

    [[nodiscard]] const QString& CommUserName() const { return m_CommUserName; }
    void setCommUserName(const QString& value) { assign(m_CommUserName, value); }
    [[nodiscard]] const QString& CommUserPassword() const { return m_CommUserPassword; }
    void setCommUserPassword(const QString& value) { assign(m_CommUserPassword, value); }
    [[nodiscard]] const QString& CommAttachDir() const { return m_CommAttachDir; }
    void setCommAttachDir(const QString& value) { assign(m_CommAttachDir, value); }
    [[nodiscard]] const QString& CommSMTP() const { return m_CommSMTP; }
    void setCommSMTP(const QString& value) { assign(m_CommSMTP, value); }
    [[nodiscard]] const QString& CommPOP3() const { return m_CommPOP3; }
    void setCommPOP3(const QString& value) { assign(m_CommPOP3, value); }
    [[nodiscard]] const QString& DefMailAddr() const { return m_DefMailAddr; }
    void setDefMailAddr(const QString& value) { assign(m_DefMailAddr, value); }
    [[nodiscard]] const QString& SystemMailPrfx() const { return m_SystemMailPrfx; }
    void setSystemMailPrfx(const QString& value) { assign(m_SystemMailPrfx, value); }
    // The package counter, 5 base-36 characters, kept as text.
    [[nodiscard]] const QString& OutMailCount() const { return m_OutMailCount; }
    void setOutMailCount(const QString& value) { assign(m_OutMailCount, value); }
    [[nodiscard]] const QString& OutMailDir() const { return m_OutMailDir; }
    void setOutMailDir(const QString& value) { assign(m_OutMailDir, value); }
    [[nodiscard]] const QString& OutMailPrfx() const { return m_OutMailPrfx; }
    void setOutMailPrfx(const QString& value) { assign(m_OutMailPrfx, value); }
    // Days before sent and delivered mail is purged: the column's value as
    // loaded (Null included), or the text typed in the window.
    [[nodiscard]] const QVariant& OutRmvDays() const { return m_OutRmvDays; }
    void setOutRmvDays(const QVariant& value) { assignVariant(m_OutRmvDays, value); }
    [[nodiscard]] const QVariant& InRmvDays() const { return m_InRmvDays; }
    void setInRmvDays(const QVariant& value) { assignVariant(m_InRmvDays, value); }
    [[nodiscard]] const QString& InSysMailDir() const { return m_InSysMailDir; }
    void setInSysMailDir(const QString& value) { assign(m_InSysMailDir, value); }
    [[nodiscard]] const QString& ZipPswd() const { return m_ZipPswd; }
    void setZipPswd(const QString& value) { assign(m_ZipPswd, value); }
    [[nodiscard]] const QString& CompanyName() const { return m_CompanyName; }
    void setCompanyName(const QString& value) { assign(m_CompanyName, value); }
    // The report mode: 0 Standard, 1 Full report, 2 Unattended; held as loaded.
    [[nodiscard]] const QVariant& AppMode() const { return m_AppMode; }
    void setAppMode(const QVariant& value) { assignVariant(m_AppMode, value); }
    // The zip file extension; the window keeps it to 1 to 3 characters.
    [[nodiscard]] const QString& AttExtention() const { return m_AttExtention; }
    void setAttExtention(const QString& value) { assign(m_AttExtention, value); }
    [[nodiscard]] bool SendOnly() const { return m_SendOnly; }
    void setSendOnly(bool value) { assign(m_SendOnly, value); }

    // True once any setter has changed a field.
    [[nodiscard]] bool IsDirty() const { return m_IsDirty; }

private:
    template <typename T>
    void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        m_IsDirty = true;
    }
    void assignVariant(QVariant& field, const QVariant& value);

    qint32 m_id = 0;
    QString m_CommUserName;
    QString m_CommUserPassword;
    QString m_CommAttachDir;
    QString m_CommSMTP;
    QString m_CommPOP3;
    QString m_DefMailAddr;
    QString m_SystemMailPrfx;
    QString m_OutMailCount;
    QString m_OutMailDir;
    QString m_OutMailPrfx;
    QVariant m_OutRmvDays;
    QVariant m_InRmvDays;
    QString m_InSysMailDir;
    QString m_ZipPswd;
    QString m_CompanyName;
    QVariant m_AppMode;
    QString m_AttExtention;
    bool m_SendOnly = false;
    bool m_IsDirty = false;
};

}  // namespace parcelo
