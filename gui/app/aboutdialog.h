#pragma once
// The About box: the program's version, the Lua function libraries loaded at start-up, and the
// way to the user guide.

#include <QDialog>

namespace quellmar {

class LuaFunctionLibraries;

class AboutDialog final : public QDialog
{
    Q_OBJECT
public:
    // `guide` is the user guide's path, shown as the help address.
    AboutDialog(const QString& version, const LuaFunctionLibraries& libraries,
                const QString& guide = {}, QWidget* parent = nullptr);

    // One line per library: "[Lua] [path] [Module:name,name]".
    static QString libraryLines(const LuaFunctionLibraries& libraries);

signals:
    void helpRequested();
};

} // namespace quellmar
