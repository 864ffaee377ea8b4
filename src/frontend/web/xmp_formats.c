/* The loaders of the web build's libxmp: the ones a ProTracker-family
 * module meets in the full library's order. XM comes first there and
 * claims an XM file that also carries "M.K.", so it stays here too and the
 * sound kit refuses the same files as with the full library; the MOD and
 * Startrekker loaders are the ones it plays. */
#include "format.h"

extern const struct format_loader libxmp_loader_xm;
extern const struct format_loader libxmp_loader_mod;
extern const struct format_loader libxmp_loader_flt;

const struct format_loader *const format_loaders[] = {
	&libxmp_loader_xm,
	&libxmp_loader_mod,
	&libxmp_loader_flt,
	NULL,
};

static const char *format_names[4];

const char *const *format_list(void)
{
	int i;
	if (format_names[0] == NULL) {
		for (i = 0; format_loaders[i] != NULL; i++) format_names[i] = format_loaders[i]->name;
		format_names[i] = NULL;
	}
	return format_names;
}
