#pragma once
// The state of the two random area dialogs: the list of areas with its selection and row
// texts, and the input form of one area with its default ranges, validation and clamps.

#include "editor/randomarea.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace quellmar {

namespace randomlimit {
constexpr int kAddress = 8;
constexpr int kBound = 16;
} // namespace randomlimit

// The list of the random settings dialog.
class RandomAreaList
{
public:
    // A buffer whose size is 0 or not a multiple of the record size gives an empty list.
    static RandomAreaList load(const ByteBuffer& buffer);
    ByteBuffer store() const { return encodeRandomAreas(m_areas); }

    const std::vector<RandomArea>& areas() const { return m_areas; }
    int selected() const { return m_selected; } // -1 when nothing is selected
    void select(int row);

    void add(const RandomArea& area);             // appended and selected
    bool replaceSelected(const RandomArea& area); // false without a selection
    bool removeSelected();                        // the row now at its place, or the last
    bool moveSelectedUp();
    bool moveSelectedDown();

    // The texts of a row: "No.", "Start Addr.", "End Addr.", "TYPE", "min", "max".
    static std::array<QString, 6> rowTexts(int row, const RandomArea& area);

private:
    std::vector<RandomArea> m_areas;
    int m_selected = -1;
};

// The bounds of an area as the list and the input form show them.
QString randomMinText(const RandomArea& area);
QString randomMaxText(const RandomArea& area);

// What the input form shows.
struct RandomAreaForm
{
    QString startText;
    QString endText;
    int type = RandomChar;
    QString minText;
    QString maxText;

    static RandomAreaForm forNew(); // "char" with its full range
    static RandomAreaForm load(const RandomArea& area);
    // Choosing a type fills minimum and maximum with its full range.
    void chooseType(int newType);

    enum class Error { None, Address, Range };
    // Validates and builds the record; the error says which message to show.
    Error store(RandomArea& area) const;
};

} // namespace quellmar
