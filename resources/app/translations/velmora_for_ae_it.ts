<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>AboutDlg</name>
    <message>
        <source>version</source>
        <translation>versione</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Default</source>
        <translation>Predefinito</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Personalizzato</translation>
    </message>
</context>
<context>
    <name>VelmoraVideo</name>
    <message>
        <source>Image</source>
        <translation>Immagine</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>Regione</translation>
    </message>
    <message>
        <source>Gradient level</source>
        <translation>Livello del gradiente</translation>
    </message>
    <message>
        <source>Factor</source>
        <translation>Fattore</translation>
    </message>
    <message>
        <source>Tolerance stroke</source>
        <translation>Tolleranza del tratto</translation>
    </message>
    <message>
        <source>Finishing</source>
        <translation>Rifinitura</translation>
    </message>
    <message>
        <source>Relief</source>
        <translation>Rilievo</translation>
    </message>
    <message>
        <source>Vivid stroke</source>
        <translation>Vivacità del tratto</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>Seme</translation>
    </message>
    <message>
        <source>Strokes</source>
        <translation>Pennellate</translation>
    </message>
    <message>
        <source>Thickness stroke</source>
        <translation>Spessore del tratto</translation>
    </message>
    <message>
        <source>Length stroke</source>
        <translation>Lunghezza del tratto</translation>
    </message>
    <message>
        <source>Min length stroke</source>
        <translation>Lunghezza min. del tratto</translation>
    </message>
    <message>
        <source>Thickness hair</source>
        <translation>Spessore delle setole</translation>
    </message>
    <message>
        <source>Density hair</source>
        <translation>Densità delle setole</translation>
    </message>
    <message>
        <source>Spread stroke</source>
        <translation>Dispersione del tratto</translation>
    </message>
    <message>
        <source>Abstract</source>
        <translation>Astratto</translation>
    </message>
    <message>
        <source>Stroke hue</source>
        <translation>Tonalità del tratto</translation>
    </message>
    <message>
        <source>Stroke saturation</source>
        <translation>Saturazione del tratto</translation>
    </message>
    <message>
        <source>Stroke luminance</source>
        <translation>Luminanza del tratto</translation>
    </message>
    <message>
        <source>Deformation amount</source>
        <translation>Intensità della deformazione</translation>
    </message>
    <message>
        <source>Deformation detail</source>
        <translation>Dettaglio della deformazione</translation>
    </message>
    <message>
        <source>Deformation random</source>
        <translation>Casualità della deformazione</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Preimpostazione</translation>
    </message>
</context>
<context>
    <name>VideoAbout0</name>
    <message>
        <source>Close</source>
        <translation>Chiudi</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Lingua</translation>
    </message>
    <message>
        <source>Visit the product&apos;s web page</source>
        <translation>Visita la pagina web del prodotto</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Informazioni su %1</translation>
    </message>
    <message>
        <source>Copyright © %1 %2. All rights reserved.</source>
        <translation>Copyright © %1 %2. Tutti i diritti riservati.</translation>
    </message>
</context>
</TS>
