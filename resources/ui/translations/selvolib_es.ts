<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Translations of the UI library's own texts. The library shows no text of
     its own yet; its widgets add their messages here as they arrive. -->
<TS version="2.1" language="es_ES">
</TS>
