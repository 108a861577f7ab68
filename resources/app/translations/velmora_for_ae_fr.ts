<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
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
        <translation>Par défaut</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Personnalisé</translation>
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
        <translation>Région</translation>
    </message>
    <message>
        <source>Gradient level</source>
        <translation>Niveau de gradient</translation>
    </message>
    <message>
        <source>Factor</source>
        <translation>Facteur</translation>
    </message>
    <message>
        <source>Tolerance stroke</source>
        <translation>Tolérance du trait</translation>
    </message>
    <message>
        <source>Finishing</source>
        <translation>Finition</translation>
    </message>
    <message>
        <source>Relief</source>
        <translation>Relief</translation>
    </message>
    <message>
        <source>Vivid stroke</source>
        <translation>Vivacité du trait</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>Graine</translation>
    </message>
    <message>
        <source>Strokes</source>
        <translation>Coups de pinceau</translation>
    </message>
    <message>
        <source>Thickness stroke</source>
        <translation>Épaisseur du trait</translation>
    </message>
    <message>
        <source>Length stroke</source>
        <translation>Longueur du trait</translation>
    </message>
    <message>
        <source>Min length stroke</source>
        <translation>Longueur min. du trait</translation>
    </message>
    <message>
        <source>Thickness hair</source>
        <translation>Épaisseur des poils</translation>
    </message>
    <message>
        <source>Density hair</source>
        <translation>Densité des poils</translation>
    </message>
    <message>
        <source>Spread stroke</source>
        <translation>Dispersion du trait</translation>
    </message>
    <message>
        <source>Abstract</source>
        <translation>Abstrait</translation>
    </message>
    <message>
        <source>Stroke hue</source>
        <translation>Teinte du trait</translation>
    </message>
    <message>
        <source>Stroke saturation</source>
        <translation>Saturation du trait</translation>
    </message>
    <message>
        <source>Stroke luminance</source>
        <translation>Luminance du trait</translation>
    </message>
    <message>
        <source>Deformation amount</source>
        <translation>Intensité de déformation</translation>
    </message>
    <message>
        <source>Deformation detail</source>
        <translation>Détail de déformation</translation>
    </message>
    <message>
        <source>Deformation random</source>
        <translation>Aléa de déformation</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Préréglage</translation>
    </message>
</context>
<context>
    <name>VideoAbout0</name>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>Visit the product&apos;s web page</source>
        <translation>Visiter la page web du produit</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <source>Copyright © %1 %2. All rights reserved.</source>
        <translation>Copyright © %1 %2. Tous droits réservés.</translation>
    </message>
</context>
</TS>
