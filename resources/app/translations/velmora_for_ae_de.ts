<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDlg</name>
    <message>
        <source>version</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Benutzerdefiniert</translation>
    </message>
</context>
<context>
    <name>VelmoraVideo</name>
    <message>
        <source>Image</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>Bereich</translation>
    </message>
    <message>
        <source>Gradient level</source>
        <translation>Gradientenstufe</translation>
    </message>
    <message>
        <source>Factor</source>
        <translation>Faktor</translation>
    </message>
    <message>
        <source>Tolerance stroke</source>
        <translation>Strichtoleranz</translation>
    </message>
    <message>
        <source>Finishing</source>
        <translation>Feinschliff</translation>
    </message>
    <message>
        <source>Relief</source>
        <translation>Relief</translation>
    </message>
    <message>
        <source>Vivid stroke</source>
        <translation>Strichlebendigkeit</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>Startwert</translation>
    </message>
    <message>
        <source>Strokes</source>
        <translation>Pinselstriche</translation>
    </message>
    <message>
        <source>Thickness stroke</source>
        <translation>Strichstärke</translation>
    </message>
    <message>
        <source>Length stroke</source>
        <translation>Strichlänge</translation>
    </message>
    <message>
        <source>Min length stroke</source>
        <translation>Min. Strichlänge</translation>
    </message>
    <message>
        <source>Thickness hair</source>
        <translation>Borstenstärke</translation>
    </message>
    <message>
        <source>Density hair</source>
        <translation>Borstendichte</translation>
    </message>
    <message>
        <source>Spread stroke</source>
        <translation>Strichstreuung</translation>
    </message>
    <message>
        <source>Abstract</source>
        <translation>Abstrakt</translation>
    </message>
    <message>
        <source>Stroke hue</source>
        <translation>Strichfarbton</translation>
    </message>
    <message>
        <source>Stroke saturation</source>
        <translation>Strichsättigung</translation>
    </message>
    <message>
        <source>Stroke luminance</source>
        <translation>Strichhelligkeit</translation>
    </message>
    <message>
        <source>Deformation amount</source>
        <translation>Verformungsstärke</translation>
    </message>
    <message>
        <source>Deformation detail</source>
        <translation>Verformungsdetail</translation>
    </message>
    <message>
        <source>Deformation random</source>
        <translation>Verformungszufall</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Vorgabe</translation>
    </message>
</context>
<context>
    <name>VideoAbout0</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Visit the product&apos;s web page</source>
        <translation>Webseite des Produkts besuchen</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>Copyright © %1 %2. All rights reserved.</source>
        <translation>Copyright © %1 %2. Alle Rechte vorbehalten.</translation>
    </message>
</context>
</TS>
