/*
 * Carries the change tracking and on-demand reading that persistent records share. A write calls
 * willChange, stores the value and then calls didChange, which passes the news to the owning
 * context or, without one, emits the signal directly. Large values live in slots: loaded says
 * whether the value is known, and version rises with each write so that a late read can be
 * recognised. Deferred attributes are read and released through the entity description instead.
 */
#include "store/Record.h"

#include "store/ModelContext.h"

#include <QLoggingCategory>

namespace pellora {

namespace {
Q_LOGGING_CATEGORY(lcRecord, "pellora.store")
}

Record::~Record() = default;

void Record::willChange()
{
    if (m_context != nullptr)
        m_context->recordWillChange(*this);
}

void Record::didChange(const QString& property)
{
    if (m_context != nullptr)
        m_context->recordDidChange(*this, property);
    else
        emit changed(QStringList { property });
}

bool Record::loadLargeValue(LargeValueSlot& slot, int index, QString* failure) const
{
    if (slot.loaded)
        return true;
    // The store has no row to read for such a record, so whatever the slot holds, even none, is
    // its value.
    if (m_context == nullptr || m_pendingInsert) {
        slot.loaded = true;
        return true;
    }
    // Read into a local, so that a failure leaves the slot untouched.
    std::optional<QByteArray> value;
    // On a read error the value stays unloaded so a later read retries.
    if (!m_context->loadLargeValue(*this, index, &value, failure))
        return false;
    slot.value = std::move(value);
    slot.loaded = true;
    return true;
}

const std::optional<QByteArray>& Record::largeValue(LargeValueSlot& slot, int index) const
{
    // The failure is dropped here, so a caller cannot tell an unreadable value from an absent one;
    // readLargeValue keeps them apart.
    loadLargeValue(slot, index, nullptr);
    return slot.value;
}

LargeValueRead Record::readLargeValue(LargeValueSlot& slot, int index) const
{
    QString failure;
    if (!loadLargeValue(slot, index, &failure))
        return {std::nullopt, failure};
    return {slot.value, std::nullopt};
}

LargeValueAccess Record::largeValueAccess(LargeValueSlot& slot, int index, qint64 readHereUpTo) const
{
    LargeValueAccess access;
    access.version = slot.version;
    if (!slot.loaded && m_context != nullptr && !m_pendingInsert) {
        std::optional<qint64> size;
        if (!m_context->largeValueSize(*this, index, &size)) {
            access.ok = false;
            return access;
        }
        // With a limit of 1000, a value of 1000 bytes is read here and one of 1001 goes to a
        // reader. When there is no size or no reader, the code falls through and reads here.
        if (size && *size > readHereUpTo)
            access.reader = m_context->largeValueReader(*this, index);
        if (access.reader)
            return access;
    }
    access.value = largeValue(slot, index);
    access.ok = slot.loaded;
    return access;
}

void Record::keepReadLargeValue(LargeValueSlot& slot, quint64 version, std::optional<QByteArray> value) const
{
    // A result asked for at version 3 is dropped once a write has made it 4, so older bytes from
    // the file cannot replace a newer value.
    if (slot.loaded || slot.version != version || m_context == nullptr)
        return;
    slot.value = std::move(value);
    slot.loaded = true;
}

void Record::readDeferred(int index) const
{
    const auto& deferred = entity().deferred.at(static_cast<std::size_t>(index));
    if (deferred.loaded(*this))
        return;
    // A record its context let go of has nothing left to read.
    if (m_context == nullptr || m_pendingInsert) {
        deferred.loaded(*this) = true;
        return;
    }
    // On a read error the value stays unread (and reads as empty) so a later read retries; saves
    // leave its column alone meanwhile. The record is never a const object: only this read is.
    m_context->loadDeferredValue(const_cast<Record&>(*this), index);
}

void Record::releaseDeferred(int index) const
{
    const auto& deferred = entity().deferred.at(static_cast<std::size_t>(index));
    if (!deferred.loaded(*this) || m_context == nullptr || m_pendingInsert || m_pendingUpdate || m_deleted
        || m_context->m_snapshots.count(const_cast<Record*>(this)) != 0)
        return;
    // Unread again: saves leave its column alone, and a rollback has no snapshot of it to restore.
    entity().attributes[static_cast<std::size_t>(deferred.attribute)].load(const_cast<Record&>(*this), SqlValue {});
    deferred.loaded(*this) = false;
}

void Record::setLargeValue(LargeValueSlot& slot, std::optional<QByteArray> value, const QString& property)
{
    // Only a loaded slot can be compared. With an unread one the old value is unknown, so the
    // write goes ahead, even when it sets none.
    if (slot.loaded && slot.value == value)
        return;
    willChange();
    slot.value = std::move(value);
    slot.loaded = true;
    slot.dirty = true;
    ++slot.version;
    didChange(property);
}

bool Record::setToOne(int relationship, Record* target)
{
    const auto& description = entity().toOne.at(static_cast<std::size_t>(relationship));
    Record* old = description.get(*this);
    // Nothing to do counts as success, even for a deleted record, and no change is reported.
    if (old == target)
        return true;
    // Outside a context these checks are skipped and the inverse lists below are left alone; only
    // the record's own pointer changes.
    if (m_context != nullptr) {
        if (m_deleted) {
            qCWarning(lcRecord) << "Refused to change" << description.name << "of a deleted" << entity().name;
            return false;
        }
        if (target != nullptr && (target->m_context != m_context || target->m_deleted)) {
            qCWarning(lcRecord) << "Refused to link a" << entity().name << "to a record outside its context";
            return false;
        }
    }
    willChange();
    if (m_context != nullptr && old != nullptr)
        description.removeFromInverse(*old, *this);
    description.setRaw(*this, target);
    if (m_context != nullptr && target != nullptr)
        description.addToInverse(*target, *this);
    // By now the pointer and both inverse lists agree, so code reacting to the change sees a
    // consistent graph. The old and new targets are reported next under the inverse name: moving a
    // photo reports "photos" on both notes.
    didChange(description.name);
    if (m_context != nullptr) {
        if (old != nullptr)
            m_context->relationshipDidChange(*old, description.inverse);
        if (target != nullptr)
            m_context->relationshipDidChange(*target, description.inverse);
    }
    return true;
}

} // namespace pellora
