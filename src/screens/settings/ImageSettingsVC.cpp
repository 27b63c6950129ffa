/*
 * Builds the image settings form: a switch for scaling, a digits-only field for the longer side
 * with a hidden line for its problem, and a quality slider with its number beside it. Each control
 * writes to UserDefaults and synchronizes at once, and viewWillAppear reads every value back. The
 * length field stores on each proposed edit, but only lengths ImagePixels accepts; when typing
 * ends the field is reset to the stored length, and the problem line appears if the typed text was
 * refused.
 */
#include "ImageSettingsVC.h"

#include "common/ImagePixels.h"
#include "common/UserDefaultKeys.h"
#include "platform/UserDefaults.h"
#include "ui/ScaledSlider.h"
#include "ui/Switch.h"
#include "ui/TextField.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// The slider moves in tenths of a percent.
constexpr int sliderSteps = 10;

} // namespace

ImageSettingsVC::ImageSettingsVC(UserDefaults &defaults, QWidget *parent)
    : ViewController(parent)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("ImageSettingsVC"));
    setTitle(QStringLiteral("Images"));
}

void ImageSettingsVC::loadView()
{
    auto *form = new QFormLayout(this);
    m_resample = new Switch(this);
    m_resample->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_resample->setObjectName(QStringLiteral("resampleSwitch"));
    m_resample->setAccessibleName(QStringLiteral("Scale photos down"));
    form->addRow(QStringLiteral("Scale photos down"), m_resample);

    m_pixels = new TextField(this);
    m_pixels->setObjectName(QStringLiteral("pixels"));
    m_pixels->setAccessibleName(QStringLiteral("Longer side in pixels"));
    m_pixels->setInputMethodHints(Qt::ImhDigitsOnly);
    form->addRow(QStringLiteral("Longer side (pixels)"), m_pixels);
    m_pixelsProblem = new QLabel(this);
    m_pixelsProblem->setObjectName(QStringLiteral("pixelsProblem"));
    m_pixelsProblem->setWordWrap(true);
    m_pixelsProblem->hide();
    form->addRow(m_pixelsProblem);

    auto *qualityRow = new QHBoxLayout;
    // With sliderSteps the range 0 to 100 is walked in tenths, so quality() can return a value
    // such as 72.6.
    m_resolution = new ScaledSlider(sliderSteps, 0, 100, this);
    m_resolution->setObjectName(QStringLiteral("resolution"));
    m_resolution->setAccessibleName(QStringLiteral("JPEG quality"));
    m_imageSetting = new QLabel(this);
    m_imageSetting->setObjectName(QStringLiteral("imageSetting"));
    qualityRow->addWidget(m_resolution, 1);
    qualityRow->addWidget(m_imageSetting);
    form->addRow(QStringLiteral("JPEG quality"), qualityRow);

    connect(m_resample, &Switch::valueChanged, this, &ImageSettingsVC::clickResample);
    // A drag can reach clickResolution by both connections; a second run only stores the same
    // value again.
    connect(m_resolution, &QSlider::sliderMoved, this, &ImageSettingsVC::clickResolution);
    connect(m_resolution, &QSlider::actionTriggered, this, [this] {
        // Keyboard and page steps move the slider after this signal.
        QMetaObject::invokeMethod(this, &ImageSettingsVC::clickResolution, Qt::QueuedConnection);
    });
    // Every edit is accepted into the field; storing is kept apart from showing, so a typed "0"
    // stays visible while the stored length is unchanged.
    m_pixels->setShouldChange([this](TextField::Change &change) {
        storePixels(change.proposedText);
        return true;
    });
    // Typing done (Return, or the field left): the field shows the length
    // that is kept, which a length out of bounds did not replace, and says
    // why. Return itself stays in the field: the screen has no default to press.
    connect(m_pixels, &QLineEdit::editingFinished, this, &ImageSettingsVC::finishPixels);
}

void ImageSettingsVC::viewWillAppear(bool)
{
    setTitle(QStringLiteral("Images"));
    // Values are read fresh on each appearance, so the controls never show older values than those
    // stored.
    m_resample->setOn(m_defaults.boolean(UserDefaultKeys::resampleImages));
    setQuality(double(m_defaults.integer(UserDefaultKeys::imageQuality)));
    showStoredPixels();
    // A problem line left from an earlier visit is cleared, since the field now shows a stored
    // value.
    showPixelsProblem(false);
}

double ImageSettingsVC::quality() const
{
    return m_resolution->unitValue();
}

void ImageSettingsVC::setQuality(double quality)
{
    m_resolution->setUnitValue(quality);
    // "%0.f" rounds to whole percent for the label, e.g. 72.6 shows "(73)".
    m_imageSetting->setText(QString::asprintf("(%0.f)", this->quality()));
}

void ImageSettingsVC::clickResample()
{
    m_defaults.set(UserDefaultKeys::resampleImages, m_resample->isOn());
    m_defaults.synchronize();
}

void ImageSettingsVC::clickResolution()
{
    // int() drops the tenths, so 72.6 is stored as 72 while the label shows "(73)".
    m_defaults.set(UserDefaultKeys::imageQuality, int(quality()));
    m_imageSetting->setText(QString::asprintf("(%0.f)", quality()));
    m_defaults.synchronize();
}

void ImageSettingsVC::storePixels(const QString &text)
{
    const int pixels = ImagePixels::fromText(text);
    // A refused length returns here without storing and without touching the problem line.
    if (!ImagePixels::isStorable(pixels))
        return;
    // An accepted length hides a problem shown after earlier typing.
    showPixelsProblem(false);
    m_defaults.set(UserDefaultKeys::imagePixels, pixels);
    m_defaults.synchronize();
}

void ImageSettingsVC::showStoredPixels()
{
    m_pixels->setText(QString::number(m_defaults.integer(UserDefaultKeys::imagePixels)));
}

void ImageSettingsVC::finishPixels()
{
    // The typed text is judged before showStoredPixels overwrites it: stored 1024, typed "0",
    // gives the problem line and the field back at "1024".
    showPixelsProblem(!ImagePixels::isStorable(ImagePixels::fromText(m_pixels->text())));
    showStoredPixels();
}

void ImageSettingsVC::showPixelsProblem(bool shown)
{
    // When hidden the text is empty, which also clears the field's accessible description below.
    const QString problem = shown ? QStringLiteral("The longer side is from %1 to %2 pixels; it stays %3.")
                                        .arg(ImagePixels::minimum)
                                        .arg(ImagePixels::maximum)
                                        .arg(m_defaults.integer(UserDefaultKeys::imagePixels))
                                  : QString();
    m_pixelsProblem->setText(problem);
    m_pixelsProblem->setVisible(shown);
    // Read with the field, where a screen reader is when typing ends.
    m_pixels->setAccessibleDescription(problem);
}
