/*
 * Tracks one modified flag for the set and a nesting count of set file applications. While the
 * count is above zero, user changes are ignored, and the last endApply clears the flag.
 */
#include "engine/setchanges.h"

namespace quellmar {

bool SetChanges::change()
{
    // True only on the step from unchanged to changed.
    if (applying() || m_modified) return false;
    m_modified = true;
    return true;
}

bool SetChanges::clear()
{
    const bool was = m_modified;
    m_modified = false;
    return was;
}

bool SetChanges::noteEditor(std::uint64_t revision, const ByteBuffer& markers)
{
    const bool differs = revision != m_editorRevision || markers != m_editorMarkers;
    m_editorRevision = revision;
    // The baseline is taken even while applying, so the next edit is compared with the file's
    // state.
    m_editorMarkers = markers;
    return differs && change();
}

void SetChanges::endApply()
{
    if (m_applying > 0) --m_applying;
    if (!applying()) clear();
}

bool SetChanges::mayLeave(const std::function<SetChangeAnswer()>& ask,
                          const std::function<bool()>& save)
{
    if (!m_modified) return true;
    switch (ask()) {
    case SetChangeAnswer::Save:
        // A failed save leaves the set changed and stays.
        if (!save()) return false;
        clear();
        return true;
    case SetChangeAnswer::Discard:
        return true;
    case SetChangeAnswer::Cancel:
        break;
    }
    return false;
}

} // namespace quellmar
