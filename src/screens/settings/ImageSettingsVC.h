#pragma once

#include "ui/ViewController.h"

class QLabel;
class ScaledSlider;
class Switch;
class TextField;
class UserDefaults;

// How photos are prepared before they are attached: scaled or not, the
// length of a scaled photo's longer side, and the JPEG quality. Every change
// is stored at once; the screen shows the stored values whenever it appears.
//
// The length is stored only while it lies within ImagePixels' bounds, so a
// cleared or zero field never leaves a length that would scale a photo to
// nothing; when typing ends on such a value the field shows the stored one
// again, and a line under it gives the bounds.
class ImageSettingsVC : public ViewController
{
    Q_OBJECT

public:
    explicit ImageSettingsVC(UserDefaults &defaults, QWidget *parent = nullptr);

    Switch *resampleSwitch() const { return m_resample; }
    ScaledSlider *resolution() const { return m_resolution; }
    TextField *pixels() const { return m_pixels; }
    QLabel *imageSetting() const { return m_imageSetting; }
    // The slider's position as a quality in percent (it moves in tenths).
    double quality() const;
    void setQuality(double quality);

    void clickResample();
    void clickResolution();

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void storePixels(const QString &text);
    void showStoredPixels();
    // Typing ended: a length out of bounds is said, with the bounds and
    // the length kept.
    void finishPixels();
    void showPixelsProblem(bool shown);

    UserDefaults &m_defaults;
    Switch *m_resample = nullptr;
    ScaledSlider *m_resolution = nullptr;
    QLabel *m_imageSetting = nullptr;
    TextField *m_pixels = nullptr;
    QLabel *m_pixelsProblem = nullptr;
};
