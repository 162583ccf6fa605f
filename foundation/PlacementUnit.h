#pragma once
// Where a window was and whether it was maximized, kept in a section of a
// settings file ("Window" for the main window, "MapInfo" for the
// map-information window). Both reading and writing use the client area:
// reading the frame but writing the client rectangle would make the window
// creep by its frame on every start. Reading and applying it to a window is
// in FormPlacementUnit.h.
class TMyIniFile;

class TFormPlacement {
public:
    int Left = -1;
    int Top = -1;
    int Width = -1;
    int Height = -1;
    bool Maximized = false;

    void Reset();
    // Left and Top set, Width and Height at least 1.
    bool IsValid() const;

    // Reads "FormLeft", "FormTop", "FormWidth", "FormHeight" (default -1) and
    // "Maximized" (default false) from the current section.
    void Load(const TMyIniFile &ini);
    // Writes "Maximized" only when true, then the four numbers.
    void Save(TMyIniFile &ini) const;
};
