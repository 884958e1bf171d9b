<?xml version="1.0" encoding="UTF-8"?>
<psc:chapters version="1.2" xmlns:psc="http://podlove.org/simple-chapters">
  <psc:chapter start="00:00:00.000" title="Intro" href="https://example.com/a" />
  <psc:chapter start="3:07" title="Q&amp;A" />
  <psc:chapter start="01:02:03.5" title="Long" />
</psc:chapters>
