#include "settings/MailSettings.h"

namespace parcelo {

void MailSettings::assignVariant(QVariant& field, const QVariant& value)
{
    // A Null column arrives as a typed null; it holds the same (no) value as an empty Variant.
    const QVariant v = value.isNull() ? QVariant() : value;
    if (field == v)
        return;
    field = v;
    m_IsDirty = true;
}

}  // namespace parcelo
