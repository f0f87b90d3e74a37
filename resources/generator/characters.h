#pragma once

#include <QImage>
#include <QString>
#include <vector>

struct CharacterPicture {
    int id; // 1000-1019
    QString name;
    QImage image; // 32 x 32 with transparency
};

// The twenty character pictures.
std::vector<CharacterPicture> characterPictures();

// The picture for a character number the list does not know.
QImage unknownCharacterPicture();
