#pragma once

#include "platform/ImagePicker.h"
#include "platform/PersonPicker.h"

// Pickers that answer at once with what the test chose, and count their calls.
class FakeImagePicker : public ImagePicker
{
public:
    bool isCameraAvailable() const override { return cameraAvailable; }
    void pickPhoto(QWidget * /*parent*/, std::function<void(const Result &)> done) override
    {
        ++calls;
        done(next);
    }

    bool cameraAvailable = false;
    Result next;
    int calls = 0;
};

class FakePersonPicker : public PersonPicker
{
public:
    void pickPerson(QWidget * /*parent*/, std::function<void(const std::optional<Choice> &)> done) override
    {
        ++calls;
        done(next);
    }

    std::optional<Choice> next;
    int calls = 0;
};
