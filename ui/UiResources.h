#pragma once

// Registration of the style library's compiled-in resource trees. Each tree
// is also registered by a static initialiser of its own at program start and
// unregistered at exit; the functions below add (and remove) one more
// registration, and a path resolves while at least one stands. Each returns 1.

// The styles' palettes, skin pictures and icons, under ":/Styles/".
int qInitResources_SelvoStyle();
int qCleanupResources_SelvoStyle();

// The library's images and fonts: ":/about/", ":/fonts/".
int qInitResources_SelvoLib();
int qCleanupResources_SelvoLib();

// The library's and Qt's translations, under ":/translate/Translations/".
int qInitResources_SelvoLib_qm();
int qCleanupResources_SelvoLib_qm();

// The product's splash picture, ":/images/Resources/product_splash.png".
int qInitResources_VelmoraSplash();
int qCleanupResources_VelmoraSplash();
