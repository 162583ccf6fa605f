#pragma once
// Everything drawn on a map (devices, cable lines, text labels) is a map
// object: integer pixels of the map picture, x to the right, y downwards.
// The editing code treats the three kinds alike through these operations;
// the full extent is what selection frames, arrange and export use (for a
// device it includes the caption).
#include <memory>

class TGrObject {
public:
    TGrObject() = default;
    virtual ~TGrObject() = default;
    TGrObject(const TGrObject &) = delete;
    TGrObject &operator=(const TGrObject &) = delete;

    bool Selected = false;

    virtual void SetSelected(bool value);
    virtual void SetLeft(int x) = 0;
    virtual void SetTop(int y) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetLeft() const = 0;
    virtual int GetTop() const = 0;
    // Copies every persistent and state field from an object of the same
    // class; the base copies the selection flag through SetSelected.
    virtual void Assign(const TGrObject &source);
    virtual std::unique_ptr<TGrObject> NewCopy() const = 0;
    virtual void Move(int dx, int dy) = 0;
    virtual int FullLeft() const;
    virtual int FullWidth() const;
    virtual int FullTop() const;
    virtual int FullHeight() const;
    // A rubber band from x1,y1 to x2,y2; add = the selection is being extended.
    virtual void OnSelect(int x1, int y1, int x2, int y2, bool add) = 0;
    virtual bool CanAlign() const;
    virtual void AlignCenterHor(int x) = 0;
    virtual void AlignCenterVert(int y) = 0;
    virtual void AlignTop(int y) = 0;
    virtual void AlignBottom(int y) = 0;
    virtual void AlignLeft(int x) = 0;
    virtual void AlignRight(int x) = 0;

protected:
    // The rubber-band rule shared by devices, lines and labels: without add
    // the selection becomes inside; with add an object inside toggles.
    void ApplyBand(bool inside, bool add);
};

class TMyIniFile;
#include "FontTextUnit.h"
#include <QString>

// A font key of the current section of a map file. A text that does not
// parse must not stop the map from loading: the font stays as it was and a
// non-fatal error names the file, section and key.
void ReadFontChecked(const TMyIniFile &ini, const QString &key, FontSpec &font);
