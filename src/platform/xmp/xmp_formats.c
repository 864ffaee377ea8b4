/* libxmp's loader table, for the native and the web build alike: the
 * loaders a ProTracker-family module meets in the full library's order,
 * and no other. XM comes first there and claims an XM file that also
 * carries "M.K.", so it stays here too and the sound kit refuses the same
 * files as with the full library; the MOD and Startrekker loaders are the
 * ones it plays. The full library's test runs every loader's check on
 * every module, some of which (MED's) write out of bounds on hostile
 * bytes: none of them is built. */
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
