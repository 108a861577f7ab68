<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutDlg</name>
    <message>
        <source>version</source>
        <translation>version</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Default</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Custom</translation>
    </message>
</context>
<context>
    <name>VelmoraVideo</name>
    <message>
        <source>Image</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>Gradient level</source>
        <translation>Gradient level</translation>
    </message>
    <message>
        <source>Factor</source>
        <translation>Factor</translation>
    </message>
    <message>
        <source>Tolerance stroke</source>
        <translation>Tolerance stroke</translation>
    </message>
    <message>
        <source>Finishing</source>
        <translation>Finishing</translation>
    </message>
    <message>
        <source>Relief</source>
        <translation>Relief</translation>
    </message>
    <message>
        <source>Vivid stroke</source>
        <translation>Vivid stroke</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>Seed</translation>
    </message>
    <message>
        <source>Strokes</source>
        <translation>Strokes</translation>
    </message>
    <message>
        <source>Thickness stroke</source>
        <translation>Thickness stroke</translation>
    </message>
    <message>
        <source>Length stroke</source>
        <translation>Length stroke</translation>
    </message>
    <message>
        <source>Min length stroke</source>
        <translation>Min length stroke</translation>
    </message>
    <message>
        <source>Thickness hair</source>
        <translation>Thickness hair</translation>
    </message>
    <message>
        <source>Density hair</source>
        <translation>Density hair</translation>
    </message>
    <message>
        <source>Spread stroke</source>
        <translation>Spread stroke</translation>
    </message>
    <message>
        <source>Abstract</source>
        <translation>Abstract</translation>
    </message>
    <message>
        <source>Stroke hue</source>
        <translation>Stroke hue</translation>
    </message>
    <message>
        <source>Stroke saturation</source>
        <translation>Stroke saturation</translation>
    </message>
    <message>
        <source>Stroke luminance</source>
        <translation>Stroke luminance</translation>
    </message>
    <message>
        <source>Deformation amount</source>
        <translation>Deformation amount</translation>
    </message>
    <message>
        <source>Deformation detail</source>
        <translation>Deformation detail</translation>
    </message>
    <message>
        <source>Deformation random</source>
        <translation>Deformation random</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Preset</translation>
    </message>
</context>
<context>
    <name>VideoAbout0</name>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Visit the product&apos;s web page</source>
        <translation>Visit the product&apos;s web page</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>About %1</translation>
    </message>
    <message>
        <source>Copyright © %1 %2. All rights reserved.</source>
        <translation>Copyright © %1 %2. All rights reserved.</translation>
    </message>
</context>
</TS>
