// Values of the settings panel fixed when the interface is built.

/** Where the support mail goes, and its copy. */
export const SUPPORT_ADDRESS = "suporte@brivanta.com.br";
export const SUPPORT_COPY_ADDRESS = "atendimento@brivanta.com.br";

/** The example shown in the favourite-site address field. */
export const EXAMPLE_SITE_ADDRESS = "https://empresa.sharepoint.com/sites/financeiro";
