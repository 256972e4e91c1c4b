#pragma once
// Whether the communication set holds changes that no set file has: what a settings dialog
// applied, what was typed in a script window, what was done in the send data editor. Saving the
// set or applying a set file makes it unchanged again; the changes that reach the editors while
// a set file is applied are the file's, not the user's. Before another set replaces a changed
// one, or the window closes, the user chooses to save, to discard or to stay.

#include "platform/types.h"

#include <cstdint>
#include <functional>

namespace quellmar {

enum class SetChangeAnswer { Save, Discard, Cancel };

class SetChanges
{
public:
    bool isModified() const { return m_modified; }

    // A change by the user; ignored while a set file is applied. True when the set was
    // unchanged before (the title shows the mark from now on).
    bool change();
    // The set was saved, or a set file applied. True when the set was changed before.
    bool clear();

    // The send data editor after an edit: the count of its byte changes and its markers. When
    // either differs from the last look, the set changed. While a set file is applied the
    // editor's state is only taken as the new starting point.
    bool noteEditor(std::uint64_t revision, const ByteBuffer& markers);

    // A set file is applied from begin to end; end makes the set unchanged.
    void beginApply() { ++m_applying; }
    void endApply();
    bool applying() const { return m_applying > 0; }

    // Before the set is replaced or the window closes: true when that may go on. An unchanged
    // set goes on without a question. A changed one asks: Save goes on once `save` succeeded
    // (the set is then unchanged), Discard goes on as it is, Cancel stays.
    bool mayLeave(const std::function<SetChangeAnswer()>& ask, const std::function<bool()>& save);

private:
    bool m_modified = false;
    int m_applying = 0;
    std::uint64_t m_editorRevision = 0;
    ByteBuffer m_editorMarkers;
};

} // namespace quellmar
