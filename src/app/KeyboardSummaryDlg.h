#pragma once

// Help > Keyboard Summary: a picture of the keys and two blocks of text.

#include <QDialog>
#include <vector>

// Where the keys of the picture go: each key a square, the picture large
// enough for every key with its outline.
struct KeyPictureLayout
{
    struct Key
    {
        int left = 0;
        int top = 0;
        int size = 0;
        const char* label = "";
    };
    std::vector<Key> keys;
    int width = 0;
    int height = 0;
};
KeyPictureLayout KeyboardKeyLayout();

class CKeyboardSummaryDlg : public QDialog
{
public:
    explicit CKeyboardSummaryDlg(QWidget* parent);
};
