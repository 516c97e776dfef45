# Sphinx settings of the Ombrisk documentation (scripts/docs builds it).
project = "Ombrisk"
author = "The Ombrisk developers"
copyright = "The Ombrisk developers, MIT licence"
extensions = ["myst_parser", "sphinx.ext.autodoc", "sphinx.ext.mathjax"]
myst_enable_extensions = ["dollarmath"]
source_suffix = {".md": "markdown", ".rst": "restructuredtext"}
exclude_patterns = ["_build", "figures/*.py", "generated/*.ipynb"]
html_theme = "sphinx_rtd_theme"
autodoc_member_order = "bysource"
myst_heading_anchors = 2  # links to sections: page.md#a-heading
# MathJax 2 from Debian's libjs-mathjax, copied into _static by scripts/docs,
# rather than MathJax 3 from a CDN: the pages work offline.
html_static_path = ["generated/static"]
mathjax_path = "mathjax/MathJax.js?config=TeX-AMS_CHTML"
mathjax2_config = {"messageStyle": "none"}  # no "Loading..." box
myst_update_mathjax = False  # its settings are for MathJax 3
