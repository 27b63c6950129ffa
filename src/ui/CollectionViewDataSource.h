#pragma once

#include "ui/IndexPath.h"

#include <QString>

class CollectionReusableView;
class CollectionView;

// Where a CollectionView gets its sections, items and views.
class CollectionViewDataSource
{
public:
    virtual ~CollectionViewDataSource() = default;

    virtual int numberOfSections(CollectionView * /*view*/) { return 1; }
    virtual int numberOfItemsInSection(CollectionView *view, int section) = 0;
    // A view from view->dequeueReusableCell(); the collection view keeps it.
    virtual CollectionReusableView *cellForItem(CollectionView *view, const IndexPath &indexPath) = 0;
    // A view from view->dequeueReusableSupplementaryView(), or nullptr for none.
    virtual CollectionReusableView *supplementaryView(CollectionView * /*view*/, const QString & /*kind*/,
                                                      const IndexPath & /*indexPath*/)
    {
        return nullptr;
    }
};
