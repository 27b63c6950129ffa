#include "screens/weather/masterWeatherPager.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "screens/weather/weatherDetailPage.h"
#include "ui/CollectionView.h"
#include "ui/AlertView.h"
#include "ui/PageControl.h"
#include "weather/WeatherDatabase.h"
#include "weather/WeatherDefaults.h"
#include "weather/WeatherRequest.h"
#include "weather/locationFormatter.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString showWeatherWarning = QStringLiteral("showWeatherWarning");

const QString disclaimerText = QStringLiteral(
    "Weather forecast information provided is based on publicly-sourced data from the NOAA National Weather "
    "Service (NWS) web server.  The user assumes the entire risk related to its use of weather information which "
    "is provided 'as is'. Talvora disclaims any and all warranties, express or implied, including without "
    "limitation any implied warranties of merchantability or fitness for a particular purpose. In no event will "
    "Talvora be liable to you or to any third party for any direct, indirect, incidental, consequential, special "
    "or exemplary damages or lost profit resulting from any use or misuse of this data.");

} // namespace

masterWeatherPager::masterWeatherPager(ForecastScreenServices services, bool tablet, QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_tablet(tablet)
{
    setObjectName(tablet ? QStringLiteral("masterWeatheriPadVC") : QStringLiteral("masterWeatheriPhoneVC"));
    setTitle(tr("Weather"));
    // The position's format is a setting too, and the title follows it at once.
    connect(&m_services.defaults, &UserDefaults::changed, this, &masterWeatherPager::updateTitle);
}

masterWeatherPager::~masterWeatherPager()
{
    // The pages borrow the handle: they go first.
    for (const QPointer<weatherDetailPage> &page : std::as_const(m_myViews))
        delete page.data();
}

void masterWeatherPager::loadView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);

    m_scrollView = new QScrollArea(this);
    m_scrollView->setObjectName(QStringLiteral("myContentView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setWidgetResizable(false);
    // The page control is the keyboard's way between pages; the scroll view
    // itself is no stop.
    m_scrollView->setFocusPolicy(Qt::NoFocus);
    m_scrollView->viewport()->installEventFilter(this);
    m_contentView = new QWidget;
    m_scrollView->setWidget(m_contentView);
    connect(m_scrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &masterWeatherPager::scrollViewDidScroll);
    layout->addWidget(m_scrollView, 1);

    m_pageControl = new PageControl(this);
    m_pageControl->setObjectName(QStringLiteral("thePageControl"));
    connect(m_pageControl, &PageControl::valueChanged, this, &masterWeatherPager::pageControlDidChange);
    layout->addWidget(m_pageControl);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 0);
    m_reloadButton = new QPushButton(tr("Reload"), this);
    m_reloadButton->setObjectName(QStringLiteral("reloadButton"));
    m_reloadButton->setAccessibleName(tr("Reload"));
    connect(m_reloadButton, &QPushButton::clicked, this, &masterWeatherPager::reload);
    // A line of its own above the buttons: between them a phone has room
    // only for a few words, and the date broke over three lines.
    m_updateDateLabel = new QLabel(this);
    m_updateDateLabel->setObjectName(QStringLiteral("updateDateLabel"));
    m_updateDateLabel->setAlignment(Qt::AlignCenter);
    m_updateDateLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_updateDateLabel);
    m_settingsButton = new QPushButton(tr("Settings"), this);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_settingsButton->setAccessibleName(tr("Settings"));
    connect(m_settingsButton, &QPushButton::clicked, this, &masterWeatherPager::showSettings);
    bar->addWidget(m_reloadButton);
    bar->addStretch(1);
    bar->addWidget(m_settingsButton);
    layout->addLayout(bar);
}

void masterWeatherPager::viewDidLoad()
{
    loadStations();
    if (m_services.defaults.boolean(showWeatherWarning)) {
        auto *alert = new AlertView(disclaimerTitle, disclaimerText, this, QStringLiteral("OK"),
                                    {QStringLiteral("Don't Show Again")});
        // Return acknowledges; never showing the disclaimer again is chosen on purpose.
        alert->setDefaultButtonIndex(alert->cancelButtonIndex());
        alert->show(m_services.window ? m_services.window : this);
    }
}

void masterWeatherPager::tellForecastUnreadable(const QString &path)
{
    // Without this the screen would stay empty with no word of why.
    qWarning().noquote() << "the stored forecast" << path << "cannot be read";
    auto *alert = new AlertView(QStringLiteral("Forecast Unreadable"),
                                QStringLiteral("The stored forecast %1 cannot be read, so no forecast is shown. It was "
                                               "left as it is; the next weather download replaces it.")
                                    .arg(QDir::toNativeSeparators(path)),
                                nullptr, QStringLiteral("Ok"));
    alert->show(m_services.window ? m_services.window : this);
}

void masterWeatherPager::clickedButtonAtIndex(AlertView *alert, int index)
{
    if (alert->title() == disclaimerTitle && index == 1)
        m_services.defaults.set(showWeatherWarning, false);
}

void masterWeatherPager::didDismissWithButtonIndex(AlertView *alert, int)
{
    // The disclaimer came up as the screen opened, over the row that opened
    // it; that row is gone, and without this the focus fell to Back.
    if (alert->title() != disclaimerTitle)
        return;
    if (weatherDetailPage *page = pages().value(m_currentIndex); page && page->collectionView()->isVisible())
        page->collectionView()->setFocus(Qt::OtherFocusReason);
}

QList<weatherDetailPage *> masterWeatherPager::pages() const
{
    QList<weatherDetailPage *> pages;
    for (const QPointer<weatherDetailPage> &page : m_myViews) {
        if (page)
            pages.append(page);
    }
    return pages;
}

weatherDetailPage *masterWeatherPager::makePage(const QSize &size)
{
    if (m_tablet)
        return new weatherDetail_iPad(size, m_services.defaults, m_contentView);
    return new weatherDetail_iPhone(size, m_services.defaults, m_contentView);
}

void masterWeatherPager::loadStations()
{
    loadViewIfNeeded();
    const QString support = m_services.applicationSupport ? m_services.applicationSupport() : QString();
    const QString forecastPath = support + u'/' + WeatherFiles::forecast;
    const std::optional<QVariant> forecast = PropertyList::read(forecastPath);
    const bool readable = forecast && forecast->typeId() == QMetaType::QVariantMap;
    m_stationsDict = readable ? forecast->toMap() : QVariantMap();
    if (!readable && QFileInfo::exists(forecastPath))
        tellForecastUnreadable(forecastPath);
    // Phones keep what they show until there is a forecast to show.
    if (!m_tablet && m_stationsDict.isEmpty())
        return;

    auto database = std::make_unique<WeatherDatabase>(WeatherDatabase::pathIn(support));
    if (!database->open()) {
        qWarning("failed to open the weather database?");
        return;
    }
    for (const QPointer<weatherDetailPage> &page : std::as_const(m_myViews))
        delete page.data();
    m_myViews.clear();
    m_orderedListOfStations.clear();
    m_weatherDB = std::move(database);

    for (const WeatherStation &station : m_weatherDB->activeStations()) {
        if (m_tablet || m_stationsDict.contains(station.name))
            m_orderedListOfStations << station.name;
    }
    m_pageControl->setNumberOfPages(int(m_orderedListOfStations.size()));

    const QSize pageSize = m_scrollView->viewport()->size();
    for (const QString &name : std::as_const(m_orderedListOfStations)) {
        weatherDetailPage *page = makePage(pageSize);
        page->setName(name);
        page->setWeatherDB(m_weatherDB.get());
        page->setDictionary(m_stationsDict.value(name).toMap());
        page->show();
        m_myViews.append(page);
    }
    layoutPages();
    placePagesInTabChain();
    m_currentIndex = 0;
    m_pageControl->setCurrentPage(0);
    updateTitle();
    // The first page is the one shown, so the title and the dots say what shows.
    showOnlyCurrentPage();
    m_scrollView->horizontalScrollBar()->setValue(0);

    // The forecast's steps fall on whole hours: seconds say nothing.
    QString reference = m_services.defaults.string(WeatherDefaultKeys::lastWeatherUpdateDate);
    reference.replace(u'T', u' ');
    static const QRegularExpression seconds(QStringLiteral("(\\d\\d:\\d\\d):\\d\\d$"));
    reference.replace(seconds, QStringLiteral("\\1"));
    m_updateDateLabel->setText(QStringLiteral("Last update: %1 GMT").arg(reference));
}

void masterWeatherPager::placePagesInTabChain()
{
    // The pages are made after the controls below them: Tab goes down the
    // screen, through the page shown, then its dots and the buttons.
    QWidget *lastInPages = nullptr;
    for (QWidget *widget = window()->nextInFocusChain(); widget && widget != window();
         widget = widget->nextInFocusChain()) {
        if (m_contentView->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus))
            lastInPages = widget;
    }
    if (!lastInPages)
        return;
    QWidget::setTabOrder(lastInPages, m_pageControl);
    QWidget::setTabOrder(m_pageControl, m_reloadButton);
    QWidget::setTabOrder(m_reloadButton, m_settingsButton);
}

void masterWeatherPager::showOnlyCurrentPage()
{
    // The pages beside the one shown are out of sight: out of the Tab chain
    // and out of what a screen reader reads as well.
    const QList<weatherDetailPage *> all = pages();
    for (qsizetype i = 0; i < all.size(); ++i)
        all[i]->setVisible(i == m_currentIndex);
}

void masterWeatherPager::layoutPages()
{
    if (!m_scrollView)
        return;
    const QSize size = m_scrollView->viewport()->size();
    int x = 0;
    for (weatherDetailPage *page : pages()) {
        page->setGeometry(x, 0, size.width(), size.height());
        x += size.width();
    }
    m_contentView->resize(std::max(x, size.width()), size.height());
    m_scrollView->horizontalScrollBar()->setPageStep(size.width());
}

bool masterWeatherPager::eventFilter(QObject *watched, QEvent *event)
{
    // The pages fill the scroll view's viewport, which gets its size after the screen's.
    if (m_scrollView && watched == m_scrollView->viewport() && event->type() == QEvent::Resize)
        layoutPages();
    return ViewController::eventFilter(watched, event);
}

void masterWeatherPager::updateTitle()
{
    const QString name = m_orderedListOfStations.value(m_currentIndex);
    if (name.isEmpty()) {
        setTitle(tr("Weather"));
        return;
    }
    if (name != WeatherDatabase::currentLocationName) {
        setTitle(name);
        return;
    }
    // The forecast shown is for where it was asked for, which the device may
    // have left since (or forgotten, when it has no position now): the title
    // names the position stored with the forecast. A forecast without one
    // (none yet, or one stored before positions were kept) is named as its
    // station is.
    const QVariantMap forecast = m_stationsDict.value(name).toMap();
    const QVariant storedLatitude = forecast.value(ForecastKeys::latitude);
    const QVariant storedLongitude = forecast.value(ForecastKeys::longitude);
    if (!storedLatitude.isValid() || !storedLongitude.isValid()
        || !WeatherRequest::isLocated(UserDefaults::toReal(storedLatitude), UserDefaults::toReal(storedLongitude))) {
        setTitle(name);
        return;
    }
    const UserDefaults &defaults = m_services.defaults;
    const float latitude = float(UserDefaults::toReal(storedLatitude));
    const float longitude = float(UserDefaults::toReal(storedLongitude));
    setTitle(QStringLiteral("%1%2/%3%4")
                 .arg(locationFormatter::formatLocation(latitude, 0, defaults), latitude > 0 ? "N" : "S",
                      locationFormatter::formatLocation(longitude, 1, defaults), longitude > 0 ? "E" : "W"));
}

void masterWeatherPager::scrollViewDidScroll()
{
    const int width = m_scrollView->viewport()->width();
    if (width <= 0)
        return;
    const int page = int(std::floor(double(m_scrollView->horizontalScrollBar()->value()) / width));
    if (page >= 0 && page != m_currentIndex && page < m_orderedListOfStations.size()) {
        m_currentIndex = page;
        updateTitle();
        showOnlyCurrentPage();
    }
    m_pageControl->setCurrentPage(page);
}

void masterWeatherPager::pageControlDidChange(int page)
{
    showPage(page);
}

void masterWeatherPager::showPage(int index)
{
    if (index < 0 || index >= m_orderedListOfStations.size())
        return;
    m_currentIndex = index;
    m_pageControl->setCurrentPage(index);
    updateTitle();
    showOnlyCurrentPage();
    m_scrollView->horizontalScrollBar()->setValue(m_scrollView->viewport()->width() * index);
}

void masterWeatherPager::reload()
{
    for (const QPointer<weatherDetailPage> &page : std::as_const(m_myViews))
        delete page.data();
    m_myViews.clear();
    m_orderedListOfStations.clear();
    m_pageControl->setNumberOfPages(0);
    if (m_services.openDownload)
        m_services.openDownload(this, [pager = QPointer<masterWeatherPager>(this)] {
            if (pager)
                pager->loadStations();
        });
}

void masterWeatherPager::showSettings()
{
    if (m_services.showSettings)
        m_services.showSettings(this);
}
